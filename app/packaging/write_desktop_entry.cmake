# Run at install time (install(CODE)): writes <datadir>/applications/vorlane.desktop with
# the installed program's path in its Exec value, quoted as desktop entries require: in
# double quotes with " ` $ \ escaped when the path holds a reserved character, then every
# backslash doubled (the value's own escaping) and every % written %%.
foreach(dir_var VL_ENTRY_BINDIR VL_ENTRY_DATADIR)
  if(IS_ABSOLUTE "${${dir_var}}")
    set(${dir_var}_FULL "${${dir_var}}")
  else()
    set(${dir_var}_FULL "${CMAKE_INSTALL_PREFIX}/${${dir_var}}")
  endif()
endforeach()
set(program "${VL_ENTRY_BINDIR_FULL}/vorlane")

string(ASCII 1 first_control)
string(ASCII 31 last_control)
string(ASCII 127 delete_char)
if(program MATCHES "[${first_control}-${last_control}${delete_char}]")
  message(FATAL_ERROR "vorlane.desktop: the install path holds a control character: ${program}")
endif()
set(exec "${program}")
set(reserved FALSE)
foreach(char " " "\"" "'" "\\" ">" "<" "~" "|" "&" ";" "$" "*" "?" "#" "(" ")" "`")
  string(FIND "${exec}" "${char}" at)
  if(NOT at EQUAL -1)
    set(reserved TRUE)
  endif()
endforeach()
if(reserved)
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")

set(entry_dir "$ENV{DESTDIR}${VL_ENTRY_DATADIR_FULL}/applications")
set(entry "${entry_dir}/vorlane.desktop")
message(STATUS "Installing: ${entry}")
file(MAKE_DIRECTORY "${entry_dir}")
file(WRITE "${entry}" "[Desktop Entry]
Type=Application
Name=Vorlane
Comment=What your AI coding agents are doing, on one board
Exec=${exec} %u
Icon=vorlane
Terminal=false
Categories=Development;
MimeType=x-scheme-handler/vorlane;
StartupNotify=false
")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

# Desktops find the scheme handler through their MIME cache; refresh it where the tool exists.
find_program(VL_UPDATE_DESKTOP_DATABASE update-desktop-database)
if(VL_UPDATE_DESKTOP_DATABASE)
  execute_process(COMMAND "${VL_UPDATE_DESKTOP_DATABASE}" -q "${entry_dir}" TIMEOUT 20
                  RESULT_VARIABLE ignored OUTPUT_QUIET ERROR_QUIET)
endif()
