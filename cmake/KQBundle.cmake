# The staged bundle: the install prefix P laid out in the build folder, so
# the programs run from the build without installing anything.
#   P/bin/                 the input method and the demo client
#   P/lib/kqinput/         the preferences and about programs
#   P/share/kqinput/       settings, images, bundled dictionaries
#   P/share/applications/  the programs' desktop entries
#   P/share/ibus/component the IBus component
include_guard(GLOBAL)
set(KQ_BUNDLE_DIR ${CMAKE_BINARY_DIR} CACHE INTERNAL "The staged install prefix")
file(MAKE_DIRECTORY ${KQ_BUNDLE_DIR}/bin ${KQ_BUNDLE_DIR}/lib/kqinput ${KQ_BUNDLE_DIR}/share/kqinput
     ${KQ_BUNDLE_DIR}/share/kqinput/images ${KQ_BUNDLE_DIR}/share/applications
     ${KQ_BUNDLE_DIR}/share/ibus/component)

# kq_stage_program(target): builds the executable into P/bin.
function(kq_stage_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_BUNDLE_DIR}/bin)
endfunction()

# kq_stage_helper(target): builds the executable into P/lib/kqinput.
function(kq_stage_helper target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQ_BUNDLE_DIR}/lib/kqinput)
endfunction()

# kq_stage_file(source relative-destination): copies a file into P,
# again whenever the source changes.
function(kq_stage_file source destination)
  configure_file(${source} ${KQ_BUNDLE_DIR}/${destination} COPYONLY)
endfunction()
