# The staged bundle: the install prefix P laid out in the build folder, so
# the programs run from the build without installing anything.
#   P/bin/                 the input method, the demo client and the tools
#   P/lib/kqinput/         the preferences and about programs
#   P/share/kqinput/       settings, images, bundled dictionaries
#   P/share/applications/  the programs' desktop entries
#   P/share/ibus/component the IBus component
#   P/share/icons/, man/, doc/kqinput/   icons, manual pages, licence
#
# The install rules copy that same layout into the install prefix: each
# kq_install_* below stages a piece and installs it at the same relative
# path, so the two layouts cannot drift apart (tests/package checks that they
# agree). Files that name the prefix (the IBus component, desktop entries)
# are written from one template twice: for the build folder when CMake
# configures, for the install prefix when the install runs. The target
# kq_installed builds everything the rules copy (`make install`, `make deb`).
include_guard(GLOBAL)
include(GNUInstallDirs)
set(KQ_BUNDLE_DIR ${CMAKE_BINARY_DIR} CACHE INTERNAL "The staged install prefix")
# The programs find their files from their own folder (plat::Bundle), so the
# layout below the prefix is fixed.
foreach(dir BINDIR:bin DATADIR:share DATAROOTDIR:share)
  string(REPLACE ":" ";" pair ${dir})
  list(GET pair 0 var)
  list(GET pair 1 value)
  if(NOT CMAKE_INSTALL_${var} STREQUAL value)
    message(FATAL_ERROR "CMAKE_INSTALL_${var} must be '${value}': the programs find their files relative to "
                        "their own folder")
  endif()
endforeach()
# Cached, as the functions below read them from every folder's scope.
set(KQ_BIN_DIR ${CMAKE_INSTALL_BINDIR} CACHE INTERNAL "Programs, below the prefix")
# Not CMAKE_INSTALL_LIBDIR: programs get no multiarch folder.
set(KQ_HELPER_DIR lib/kqinput CACHE INTERNAL "Helper programs, below the prefix")
set(KQ_RESOURCE_DIR ${CMAKE_INSTALL_DATADIR}/kqinput CACHE INTERNAL "Resources, below the prefix")
set(KQ_MAN_DIR ${CMAKE_INSTALL_MANDIR} CACHE INTERNAL "Manual pages, below the prefix")
set(KQ_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kqinput CACHE INTERNAL "Licence and changelog, below the prefix")
file(MAKE_DIRECTORY ${KQ_BUNDLE_DIR}/bin ${KQ_BUNDLE_DIR}/${KQ_HELPER_DIR} ${KQ_BUNDLE_DIR}/${KQ_RESOURCE_DIR}
     ${KQ_BUNDLE_DIR}/${KQ_RESOURCE_DIR}/images ${KQ_BUNDLE_DIR}/share/applications
     ${KQ_BUNDLE_DIR}/share/ibus/component)
if(NOT TARGET kq_installed)
  add_custom_target(kq_installed)
endif()

# kq_stage_program(target): builds the executable into P/bin.
function(kq_stage_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_BUNDLE_DIR}/bin)
endfunction()

# kq_stage_helper(target): builds the executable into P/lib/kqinput.
function(kq_stage_helper target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_BUNDLE_DIR}/${KQ_HELPER_DIR})
endfunction()

# kq_stage_file(source relative-destination): copies a file into P,
# again whenever the source changes.
function(kq_stage_file source destination)
  configure_file(${source} ${KQ_BUNDLE_DIR}/${destination} COPYONLY)
endfunction()

# kq_install_program(target): a program in P/bin, installed to bin/.
function(kq_install_program target)
  kq_stage_program(${target})
  install(TARGETS ${target} RUNTIME DESTINATION ${KQ_BIN_DIR})
  add_dependencies(kq_installed ${target})
endfunction()

# kq_install_helper(target): a helper program in P/lib/kqinput, where
# plat::Bundle::helper finds it, installed to lib/kqinput/.
function(kq_install_helper target)
  kq_stage_helper(${target})
  install(TARGETS ${target} RUNTIME DESTINATION ${KQ_HELPER_DIR})
  add_dependencies(kq_installed ${target})
endfunction()

# kq_install_file(source relative-destination): kq_stage_file, and installed
# at the same relative path.
function(kq_install_file source destination)
  kq_stage_file(${source} ${destination})
  get_filename_component(dir ${destination} DIRECTORY)
  install(FILES ${KQ_BUNDLE_DIR}/${destination} DESTINATION ${dir})
endfunction()

# kq_install_staged(relative-folder [TARGET target] FILES name...): files
# that target's commands (or the configure step, without TARGET) write into
# P/relative-folder, installed there.
function(kq_install_staged folder)
  cmake_parse_arguments(S "" "TARGET" "FILES" ${ARGN})
  list(TRANSFORM S_FILES PREPEND ${KQ_BUNDLE_DIR}/${folder}/)
  install(FILES ${S_FILES} DESTINATION ${folder})
  if(S_TARGET)
    add_dependencies(kq_installed ${S_TARGET})
  endif()
endfunction()

# kq_install_prefixed(template relative-destination): a file naming the
# prefix as @KQ_PREFIX@, written for the build folder now and for the
# install prefix (as the install sees it, DESTDIR aside) at install time.
function(kq_install_prefixed template destination)
  set(writer ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/KQPrefixedFile.cmake)
  include(${writer})
  kq_write_prefixed(${template} ${KQ_BUNDLE_DIR}/${destination} ${KQ_BUNDLE_DIR})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
  get_filename_component(dir ${destination} DIRECTORY)
  # Written beside the build first, in a folder of this install's own, as
  # installs into other prefixes may run at the same time.
  set(out "${CMAKE_BINARY_DIR}/install-prefixed/\${kq_install_id}/${destination}")
  install(CODE "include(\"${writer}\")
string(MD5 kq_install_id \"\$ENV{DESTDIR}|\${CMAKE_INSTALL_PREFIX}\")
kq_write_prefixed(\"${template}\" \"${out}\" \"\${CMAKE_INSTALL_PREFIX}\")
file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${dir}\" TYPE FILE FILES \"${out}\")")
endfunction()

# kq_install_desktop_entry(template): a desktop entry, into share/applications/.
function(kq_install_desktop_entry template)
  get_filename_component(name ${template} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  kq_install_prefixed(${template} share/applications/${name})
endfunction()
