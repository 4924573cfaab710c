# Precompiled headers: the standard, JSON and formatting headers that nearly every source
# includes, the Qt headers of the application, and the test framework. A program whose
# compile settings match a holder's reuses the holder's header instead of building its own.
set(VL_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdlib> <filesystem> <functional> <map>
  <memory> <mutex> <optional> <span> <string> <string_view> <thread> <unordered_map>
  <utility> <vector>)
set(VL_PCH_CORE ${VL_PCH_STD} <nlohmann/json.hpp> <fmt/format.h>)
set(VL_PCH_QT <QObject> <QString> <QVariant> <QList> <QHash> <QTimer> <QGuiApplication>
  <QQmlEngine> <QAbstractListModel>)

# ccache and precompiled headers: the compiler must see the header through the preprocessed
# output, and ccache must not reject it for its defines or time stamps.
if(CCACHE_PROGRAM)
  add_compile_options(-fpch-preprocess)
endif()
