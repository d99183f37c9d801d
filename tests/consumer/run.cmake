# Installs the built tree into a scratch prefix (not the configured one), then builds the
# example host program against it, once with find_package and once with pkg-config, and
# runs both; then builds it with artmap as a subproject of its own.
# CXX_FLAGS are the build's own (a sanitizer build's host must be instrumented too).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "command failed (${rc}): ${ARGV}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# Runs an example host program built one way and checks what it prints.
function(run_example program how)
  run(${program})
  if(NOT last_output MATCHES "f2Nodes = 2")
    message(FATAL_ERROR "unexpected output of the ${how}-built example:\n${last_output}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${ARTMAP_BUILD_DIR} --prefix ${prefix})

# Through the exported CMake package.
run(${CMAKE_COMMAND} -S ${ARTMAP_SOURCE_DIR}/examples -B ${WORK_DIR}/cmake-build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run_example(${WORK_DIR}/cmake-build/params_example CMake)

# Through pkg-config.
find_program(PKG_CONFIG pkg-config REQUIRED)
file(GLOB_RECURSE pc_file ${prefix}/*/artmap.pc)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
# The package must find its scratch prefix by itself.
run(${PKG_CONFIG} --cflags --libs artmap)
if(NOT last_output MATCHES "${prefix}")
  message(FATAL_ERROR "pkg-config does not name the install prefix ${prefix}:\n${last_output}")
endif()
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS} ${flags}")
run(${CMAKE_CXX_COMPILER} -std=c++17 ${ARTMAP_SOURCE_DIR}/examples/params_example.cpp
    ${flags} -o ${WORK_DIR}/pc_example)
run(${PKG_CONFIG} --variable=libdir artmap)
string(STRIP "${last_output}" libdir)
set(ENV{LD_LIBRARY_PATH} ${libdir})
run_example(${WORK_DIR}/pc_example pkg-config)

# As a subproject: the parent's library kind and build type stand, and artmap builds
# neither its tool, tests nor examples.
run(${CMAKE_COMMAND} -S ${ARTMAP_SOURCE_DIR}/tests/consumer/subproject -B ${WORK_DIR}/sub-build
    -DARTMAP_SOURCE_DIR=${ARTMAP_SOURCE_DIR} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/sub-build)
run_example(${WORK_DIR}/sub-build/host subproject)
