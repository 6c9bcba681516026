# The target morza_highway: Highway, with run-time dispatch where its library is available.

add_library(morza_highway INTERFACE)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The headers alone serve the one target that the compiler flags select.
  target_compile_definitions(morza_highway INTERFACE HWY_COMPILE_ONLY_STATIC)
else()
  find_package(hwy 1.0.3 REQUIRED)
  target_link_libraries(morza_highway INTERFACE hwy::hwy)
endif()
