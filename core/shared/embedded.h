// The message catalogue files, embedded into the binary at build time (cmake/embed.cmake).
#pragma once

struct VlEmbeddedFile {
  const char* name;
  const unsigned char* bytes;
  unsigned long size;
};

// The files of core/shared/catalogue/, sorted by name; the table ends with a null name.
extern const VlEmbeddedFile vl_catalogue_files[];
extern const unsigned long vl_catalogue_file_count;
