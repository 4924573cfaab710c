// The compiled part of fmt that `vl` uses (fmt::vformat and what it calls), built into the
// statically linked program instead of loading the shared fmt library at every hook.
#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {
template auto thousands_sep_impl<char>(locale_ref) -> thousands_sep_result<char>;
template auto decimal_point_impl<char>(locale_ref) -> char;
// From fmt 10 on, the formatting loop is compiled in the library too.
#if FMT_VERSION >= 100000
template void vformat_to(buffer<char>&, string_view, typename vformat_args<>::type, locale_ref);
#endif
}  // namespace detail
FMT_END_NAMESPACE
