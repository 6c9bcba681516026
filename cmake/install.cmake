# What `cmake --install` puts under a prefix. Nothing in it names the prefix, so it can be moved.

include(CMakePackageConfigHelpers)

set(header_dir ${CMAKE_INSTALL_INCLUDEDIR}/morza)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/morza)
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS telvo_morza tavos mosadma_dynlib EXPORT morza INCLUDES DESTINATION ${header_dir})
install(TARGETS TelvoMorzaKaviBcu telvo_morza_networks telvo_vqa_networks
  DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS morza-host)
install(DIRECTORY morza DESTINATION ${header_dir}
  FILES_MATCHING PATTERN *.h PATTERN *-inl.h EXCLUDE)
install(DIRECTORY platform/include DESTINATION ${header_dir}/platform)
# The guide, and beside it the smallest host, with a project that builds it against the prefix, for
# a host writer to start from.
install(FILES docs/host.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES tests/install/example_host.c tests/install/CMakeLists.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/example)

# For find_package(morza), which gives the target morza::telvo_morza.
install(EXPORT morza NAMESPACE morza:: DESTINATION ${package_dir} FILE morza-config.cmake)
write_basic_package_version_file(morza-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/morza-config-version.cmake DESTINATION ${package_dir})

file(RELATIVE_PATH pkgconfig_to_headers
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_INCLUDEDIR}/morza)
configure_file(cmake/morza.pc.in morza.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/morza.pc DESTINATION ${pkgconfig_dir})
