# tq70_add_build_stamp(<target> <symbol> DEPENDS <files...>)
#
# Adds to <target> a generated source that defines `const char <symbol>[]`, the UTC time (ISO 8601) at which
# the build made it. The source is written again whenever one of the DEPENDS files changes, so the stamp
# follows the build, not the configure run. SOURCE_DATE_EPOCH in the build's environment wins when set.
set(TQ70_BUILD_STAMP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/WriteBuildStamp.cmake)

function(tq70_add_build_stamp target symbol)
  cmake_parse_arguments(S "" "" "DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_buildstamp.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${out} -DSYMBOL=${symbol} -P ${TQ70_BUILD_STAMP_SCRIPT}
    DEPENDS ${TQ70_BUILD_STAMP_SCRIPT} ${S_DEPENDS}
    COMMENT "Build time stamp of ${target}"
    VERBATIM)
  set_source_files_properties(${out} PROPERTIES SKIP_AUTOGEN ON)
  target_sources(${target} PRIVATE ${out})
endfunction()
