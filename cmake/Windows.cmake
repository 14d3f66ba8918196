# The Windows build (cmake/mingw-w64.cmake): no Qt; the window runs on ui/win32.
set(TELVARION_WITH_QT OFF CACHE BOOL "" FORCE)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601)

# GoogleTest from Debian's source package, built with the cross compiler.
macro(telv_windows_gtest)
  set(TELV_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TELV_GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gmock ALIAS gmock)
  endif()
endmacro()

# The window: the Win32 backend, the artwork as resources, the program.
file(GLOB WIN32_UI_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/win32/*.cpp)
add_library(telv_win32 STATIC ${WIN32_UI_SRC})
target_link_libraries(telv_win32 PUBLIC telv_ui comctl32 msimg32 gdi32 user32)

# SVGs rendered to bitmaps and the window icon on the build machine, linked in with windres.
file(GLOB ART_SVG CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/art/*.svg)
set(ART_DIR ${CMAKE_BINARY_DIR}/art)
set(ART_RC ${ART_DIR}/art.rc)
add_custom_command(
  OUTPUT ${ART_RC}
  COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/imagetool.py art ${CMAKE_SOURCE_DIR}/res/art ${ART_DIR}
  DEPENDS ${ART_SVG} ${CMAKE_SOURCE_DIR}/scripts/imagetool.py
  COMMENT "Rendering the artwork for Windows")
add_custom_target(telv_art DEPENDS ${ART_RC})

if(EXISTS ${CMAKE_SOURCE_DIR}/app/telvarionpc_win32_main.cpp)
  add_executable(telvarionpc WIN32 app/telvarionpc_win32_main.cpp ${ART_RC})
  add_dependencies(telvarionpc telv_art)
  target_link_libraries(telvarionpc PRIVATE telv_logic telv_win32)
endif()
