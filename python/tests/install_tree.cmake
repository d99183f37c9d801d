# Installs the built tree into a scratch prefix and checks that the installed Python
# package imports from there, loads the library installed beside it (when shared), and predicts.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${ARTMAP_BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${err}")
endif()

set(check [=[
import sys
import artmap
from sklearn.datasets import load_iris
prefix, shared_library = sys.argv[1], sys.argv[2] == "SHARED_LIBRARY"
assert artmap.__file__.startswith(prefix), artmap.__file__
with open("/proc/self/maps") as maps:
    libraries = {line.split()[-1] for line in maps if "libartmap" in line}
assert bool(libraries) == shared_library and all(path.startswith(prefix) for path in libraries), libraries
X, y = load_iris(return_X_y=True)
print("installed package: accuracy", artmap.ArtmapClassifier(random_state=0).fit(X, y).score(X, y))
]=])
set(ENV{PYTHONPATH} ${prefix}/${PACKAGE_DIR})
unset(ENV{LD_LIBRARY_PATH})
execute_process(COMMAND ${PYTHON} -c "${check}" ${prefix} ${LIBRARY_TYPE} WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed package failed (${rc}):\n${out}\n${err}")
endif()
message(STATUS "${out}")
