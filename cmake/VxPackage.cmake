# libtintora.so as a package: soname, usage requirements, and what
# `cmake --install` writes (headers under include/tintora/ in the source
# folder structure, the library, a CMake package and a pkg-config file).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Before 1.0 a minor release may change the interface, so the soname
# carries the minor version too.
set(VX_SOVERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set_target_properties(tintora PROPERTIES VERSION "${PROJECT_VERSION}" SOVERSION "${VX_SOVERSION}" EXPORT_NAME tintora)
target_link_options(tintora PRIVATE "-Wl,--no-undefined")

# The inline namespace of imaging/foundation/VxExport.h is named after
# VxVersion.h, and the soname after the project: the two must agree.
file(STRINGS "${PROJECT_SOURCE_DIR}/imaging/foundation/VxVersion.h" vx_version_lines REGEX "^#define VX_VERSION_(MAJOR|MINOR|PATCH) ")
string(REGEX REPLACE ".*VX_VERSION_MAJOR ([0-9]+).*VX_VERSION_MINOR ([0-9]+).*VX_VERSION_PATCH ([0-9]+).*" "\\1.\\2.\\3"
       vx_header_version "${vx_version_lines}")
if(NOT vx_header_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "VxVersion.h says ${vx_header_version}, the project ${PROJECT_VERSION}")
endif()
set(VX_NAMESPACE "tintora_v${PROJECT_VERSION_MAJOR}_${PROJECT_VERSION_MINOR}")
# C entry points the library gives (extern "C"); it has none today.
set(VX_C_ENTRY_POINTS "")

# Only the versioned namespace (and the C entry points) leave the library:
# standard-library instantiations, kernels and the stand-ins stay local
# whatever their visibility. '?' stands for the blank in the demangled
# prefixes, which a version script cannot spell.
set(vx_map "{\n  global:\n")
foreach(c IN LISTS VX_C_ENTRY_POINTS)
  string(APPEND vx_map "    ${c};\n")
endforeach()
string(APPEND vx_map "    extern \"C++\" {\n")
foreach(prefix "" "vtable?for?" "typeinfo?for?" "typeinfo?name?for?" "VTT?for?" "construction?vtable?for?" "guard?variable?for?"
               "virtual?thunk?to?" "non-virtual?thunk?to?")
  string(APPEND vx_map "      ${prefix}${VX_NAMESPACE}::*;\n")
endforeach()
string(APPEND vx_map "    };\n  local: *;\n};\n")
file(WRITE "${PROJECT_BINARY_DIR}/tintora.map" "${vx_map}")
target_link_options(tintora PRIVATE "-Wl,--version-script=${PROJECT_BINARY_DIR}/tintora.map")
set_property(TARGET tintora APPEND PROPERTY LINK_DEPENDS "${PROJECT_BINARY_DIR}/tintora.map")
target_include_directories(tintora INTERFACE "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>"
                                             "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/tintora>")
target_compile_features(tintora INTERFACE cxx_std_20)
add_library(Tintora::tintora ALIAS tintora)

install(TARGETS tintora EXPORT TintoraTargets
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/tintora")
# The user headers, by rule: every header of the public folders except those
# under a detail/ folder, the private folders and the short list of
# internal headers below; then the stand-in headers that those include.
# Moving a header to detail/ takes it out at the next configure.
set(VX_PUBLIC_FOLDERS imaging/foundation imaging/storage imaging/script imaging/framebuffer imaging/grading imaging/masks imaging/markup imaging/gpuengine importer)
# The GL seam and its extension table.
set(VX_PRIVATE_FOLDERS imaging/foundation/gl)
# Recipe builders (*Builder.h, *Builders.h) match by name; any other
# internal header outside a detail/ folder would be listed here.
set(VX_PRIVATE_HEADERS "")

set(vx_public_headers "")
foreach(folder IN LISTS VX_PUBLIC_FOLDERS)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/${folder}/*.h")
  foreach(h IN LISTS found)
    set(private OFF)
    foreach(p IN LISTS VX_PRIVATE_FOLDERS)
      string(FIND "${h}" "${p}/" at)
      if(at EQUAL 0)
        set(private ON)
      endif()
    endforeach()
    if(h MATCHES "(^|/)detail/" OR h MATCHES "Builders?\\.h$" OR h IN_LIST VX_PRIVATE_HEADERS)
      set(private ON)
    endif()
    if(NOT private)
      list(APPEND vx_public_headers "${h}")
    endif()
  endforeach()
endforeach()
# The stand-in headers the public ones include, directly or through one
# another.
set(vx_queue ${vx_public_headers})
while(vx_queue)
  list(POP_FRONT vx_queue h)
  file(STRINGS "${PROJECT_SOURCE_DIR}/${h}" incs REGEX "^[ \t]*#[ \t]*include[ \t]*\"platform/")
  foreach(line IN LISTS incs)
    string(REGEX REPLACE ".*\"(platform/[^\"]+)\".*" "\\1" inc "${line}")
    if(NOT inc IN_LIST vx_public_headers)
      list(APPEND vx_public_headers "${inc}")
      list(APPEND vx_queue "${inc}")
    endif()
  endforeach()
endwhile()
list(SORT vx_public_headers)
foreach(h IN LISTS vx_public_headers)
  get_filename_component(dir "${h}" DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/${h}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/tintora/${dir}")
endforeach()
string(REPLACE ";" "\n" vx_header_list "${vx_public_headers}")
file(WRITE "${PROJECT_BINARY_DIR}/tintora_public_headers.txt" "${vx_header_list}\n")

# The effect templates, where the library looks for them when the settings
# name no template folder (the data folder seen from the library folder).
install(DIRECTORY "${PROJECT_SOURCE_DIR}/templates/" DESTINATION "${CMAKE_INSTALL_DATADIR}/tintora/templates")

set(vx_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/Tintora")
install(EXPORT TintoraTargets NAMESPACE Tintora:: DESTINATION "${vx_cmake_dir}")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/TintoraConfig.cmake.in"
                              "${PROJECT_BINARY_DIR}/TintoraConfig.cmake" INSTALL_DESTINATION "${vx_cmake_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/TintoraConfigVersion.cmake"
                                 VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/TintoraConfig.cmake" "${PROJECT_BINARY_DIR}/TintoraConfigVersion.cmake"
        DESTINATION "${vx_cmake_dir}")

# Relative to the file's own place, so the prefix given to `cmake --install
# --prefix` holds, not the configured one.
file(RELATIVE_PATH VX_PC_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" VX_PC_PREFIX "${VX_PC_PREFIX}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/tintora.pc.in" "${PROJECT_BINARY_DIR}/tintora.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/tintora.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

if(VX_TESTS)
  # The library as hosts and users meet it: its TLS, its exports, and a
  # plain C host that dlopens it from a threaded process (under the leak
  # checker where the compiler has one).
  add_test(NAME tintora.tls COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:tintora> -DCHECK=tls
                                    -P "${PROJECT_SOURCE_DIR}/tests/package/CheckSharedLibrary.cmake")
  add_test(NAME tintora.exports COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:tintora> -DCHECK=exports
                                        -DNAMESPACE=${VX_NAMESPACE} "-DENTRY_POINTS=${VX_C_ENTRY_POINTS}"
                                        -P "${PROJECT_SOURCE_DIR}/tests/package/CheckSharedLibrary.cmake")
  add_executable(tintora_dlopen "${PROJECT_SOURCE_DIR}/tests/package/dlopen_test.c")
  target_link_libraries(tintora_dlopen PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
  include(CheckCCompilerFlag)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=leak)
  check_c_compiler_flag(-fsanitize=leak VX_HAVE_LSAN)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(VX_HAVE_LSAN)
    target_compile_options(tintora_dlopen PRIVATE -fsanitize=leak)
    target_link_options(tintora_dlopen PRIVATE -fsanitize=leak)
  endif()
  add_dependencies(tintora_dlopen tintora)
  # The conversion's name as the host looks it up: mangled in the
  # versioned namespace.
  string(LENGTH "${VX_NAMESPACE}" vx_ns_length)
  add_test(NAME tintora.dlopen COMMAND tintora_dlopen $<TARGET_FILE:tintora>
                                       "_ZN${vx_ns_length}${VX_NAMESPACE}21ConvertDevelopedFrameERKNS_25SDevelopedFrameConversionE")
  set_tests_properties(tintora.tls tintora.exports tintora.dlopen PROPERTIES LABELS package)

  # Each installed header compiles alone against the installed tree, with
  # warnings (and notes) as errors.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME tintora.headers
           COMMAND ${Python3_EXECUTABLE} "${PROJECT_SOURCE_DIR}/tests/package/compile_headers.py" --cmake ${CMAKE_COMMAND}
                   --build ${PROJECT_BINARY_DIR} --prefix ${PROJECT_BINARY_DIR}/header-check --cxx ${CMAKE_CXX_COMPILER})
  # The script that puts the library's declarations in the namespace.
  add_test(NAME tintora.wrap_namespace
           COMMAND ${Python3_EXECUTABLE} "${PROJECT_SOURCE_DIR}/tests/package/wrap_namespace_test.py" --cxx ${CMAKE_CXX_COMPILER})
  set_tests_properties(tintora.headers tintora.wrap_namespace PROPERTIES LABELS package)

  # A host built for another version's namespace cannot bind to this one.
  math(EXPR vx_other_minor "${PROJECT_VERSION_MINOR} + 1")
  add_test(NAME tintora.versioned_link
           COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DLIB=$<TARGET_FILE:tintora>
                   -DWORK=${PROJECT_BINARY_DIR}/versioned-link -DNAMESPACE=${VX_NAMESPACE}
                   -DOTHER=tintora_v${PROJECT_VERSION_MAJOR}_${vx_other_minor}
                   -P "${PROJECT_SOURCE_DIR}/tests/package/CheckVersionedLink.cmake")
  set_tests_properties(tintora.versioned_link PROPERTIES LABELS package)

  # Installed, the library finds its own effect templates beside it.
  add_test(NAME tintora.installed_templates
           COMMAND ${CMAKE_COMMAND} -DCMAKE=${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DBUILD=${PROJECT_BINARY_DIR} -DWORK=${PROJECT_BINARY_DIR}/installed-templates -DDATADIR=${CMAKE_INSTALL_DATADIR}
                   -DLIBDIR=${CMAKE_INSTALL_LIBDIR} -P "${PROJECT_SOURCE_DIR}/tests/package/CheckInstalledTemplates.cmake")
  set_tests_properties(tintora.installed_templates PROPERTIES LABELS package)
endif()

if(VX_TESTS)
  # A library folder that has no sources, or does not exist, fails at
  # configure time instead of linking nothing.
  foreach(folder headers missing)
    add_test(NAME tintora.declare_${folder}
             COMMAND ${CMAKE_COMMAND} -S "${PROJECT_SOURCE_DIR}/tests/package/declare"
                     -B "${PROJECT_BINARY_DIR}/declare-${folder}" -DFOLDER=${folder}
                     -DVX_CMAKE_DIR=${PROJECT_SOURCE_DIR}/cmake)
    set_tests_properties(tintora.declare_${folder} PROPERTIES LABELS package
                         PASS_REGULAR_EXPRESSION "vx_declared: no (sources in|folder) ${folder}")
  endforeach()
endif()
