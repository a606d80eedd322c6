# Until the shared content functions are in: a static library content_<name> that carries
# one file's bytes, declared in the generated header "content/<name>.h" as content_<name>().
function(quern_embed_local name file)
  set(out_h ${PROJECT_BINARY_DIR}/content/${name}.h)
  set(out_cpp ${PROJECT_BINARY_DIR}/content/${name}.cpp)
  add_custom_command(OUTPUT ${out_h} ${out_cpp}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DINPUT=${file} -DOUT_H=${out_h} -DOUT_CPP=${out_cpp}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_local_script.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/embed_local_script.cmake)
  add_library(content_${name} STATIC ${out_cpp})
  target_include_directories(content_${name} PUBLIC ${PROJECT_BINARY_DIR})
endfunction()
