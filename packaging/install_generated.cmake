# Run by `cmake --install` (see CMakeLists.txt): the show's pictures by the
# list the build wrote, and the launcher, the manual pages and the desktop
# entry, which name the paths of this install or of the pictures, made for
# the prefix of this install and installed (file(INSTALL) adds DESTDIR).

function(voska_full out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

voska_full(games "${voska_games_dir}")
voska_full(show "${voska_show_dir}")
voska_full(data "${voska_data_dir}")
voska_full(apps "${voska_app_dir}")
voska_full(man "${voska_man_dir}")

# The pictures, and their list beside them for what reads it at run time.
file(STRINGS "${voska_show_files}" show_files)
list(LENGTH show_files count)
if(count EQUAL 0)
  message(FATAL_ERROR "${voska_show_files}: no pictures listed")
endif()
set(tex_files)
foreach(name ${show_files})
  list(APPEND tex_files "${voska_built_tex}/${name}")
endforeach()
file(INSTALL ${tex_files} DESTINATION "${data}/tex")
file(INSTALL "${voska_show_files}" DESTINATION "${data}")

# The launcher, with the way from its folder to the show and the pictures,
# and the pictures' names (plain names: voska-show-files checks them).
list(JOIN show_files " " launcher_pictures)
file(RELATIVE_PATH launcher_to_show "${games}" "${show}/voska")
file(RELATIVE_PATH launcher_to_pictures "${games}" "${data}")
if(launcher_to_pictures STREQUAL "")
  set(launcher_to_pictures .)
endif()
# As single-quoted shell words, whatever the folders are called.
foreach(var launcher_to_show launcher_to_pictures)
  string(REPLACE "'" "'\\''" quoted "${${var}}")
  set(${var} "'${quoted}'")
endforeach()
configure_file("${voska_src}/voska.in" "${voska_work}/voska" @ONLY)
file(INSTALL "${voska_work}/voska" DESTINATION "${games}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual pages, compressed as Debian wants them (man reads them so too).
# Paths as one roff word: a backslash is \e, a quote \(dq and a space \ ,
# and a hyphen-minus stays one (\-) so that a path copied from the page
# works; \% keeps the word from being hyphenated at a line's end.
function(voska_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "\"" "\\(dq" text "${text}")
  string(REPLACE " " "\\ " text "${text}")
  set(${out} "\\%${text}" PARENT_SCOPE)
endfunction()
voska_roff(VOSKA_PICTURES_DIR "${data}")
voska_roff(VOSKA_SHOW_DIR "${show}")
voska_roff(TEXGEN_FONT "${TEXGEN_FONT}")
voska_roff(VOSKA_WEB_DIR "${data}/web")
set(pages voska.6 texgen.1 voska-render.1)
if(voska_web)
  list(APPEND pages voska-web.1)
endif()
foreach(page ${pages})
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section "${page}")
  configure_file("${voska_src}/man/${page}.in" "${voska_work}/${page}" @ONLY)
  execute_process(COMMAND gzip -9n -c "${voska_work}/${page}"
                  OUTPUT_FILE "${voska_work}/${page}.gz" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip of ${page} failed")
  endif()
  file(INSTALL "${voska_work}/${page}.gz" DESTINATION "${man}/man${section}")
endforeach()

# The desktop entry runs the launcher by its full path, quoted where it
# needs it (the desktop entry's own escapes on top of Exec's).
set(exec "${games}/voska")
if(NOT exec MATCHES "^[A-Za-z0-9/._+-]+$")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  string(REPLACE "%" "%%" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\n" "\\n" exec "${exec}")
endif()
set(VOSKA_LAUNCHER "${exec}")
configure_file("${voska_src}/voska.desktop.in" "${voska_work}/voska.desktop" @ONLY)
file(INSTALL "${voska_work}/voska.desktop" DESTINATION "${apps}")
