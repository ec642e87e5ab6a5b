# quarnel_vendor_library(<target>): a stand-in for one of the vendor DLLs the engine imports. It
# is a shared library beside the engine (found through RPATH $ORIGIN), and only its own API
# leaves it: symbols are hidden by default, and static libraries it links (the PAL) are not
# exported next to its functions.
function(quarnel_vendor_library target)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${QUARNEL_ENGINE_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  add_dependencies(install-tree ${target})
endfunction()
