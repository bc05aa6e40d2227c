# Generates TembraBuildInfo.h: the revision, dirty flag and build time of the source tree and the
# distribution channel. The script runs at every build but rewrites the header only when the
# revision or the dirty flag changed, so an unchanged tree rebuilds nothing.
set(TEMBRA_DISTRIBUTION_CHANNEL "direct" CACHE STRING "Distribution channel: appstore or direct")
set(TEMBRA_BUILD_INFO_DIR ${PROJECT_BINARY_DIR}/generated)
set(TEMBRA_BUILD_INFO_HEADER ${TEMBRA_BUILD_INFO_DIR}/TembraBuildInfo.h)

add_custom_target(tembra_build_info
  COMMAND ${CMAKE_COMMAND}
          -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DOUTPUT=${TEMBRA_BUILD_INFO_HEADER}
          -DCHANNEL=${TEMBRA_DISTRIBUTION_CHANNEL}
          -P ${PROJECT_SOURCE_DIR}/cmake/WriteBuildInfo.cmake
  BYPRODUCTS ${TEMBRA_BUILD_INFO_HEADER}
  COMMENT "Checking the build stamp")

add_library(tembra_build_info_headers INTERFACE)
add_dependencies(tembra_build_info_headers tembra_build_info)
target_include_directories(tembra_build_info_headers INTERFACE ${TEMBRA_BUILD_INFO_DIR})
