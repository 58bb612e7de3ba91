# The Windows build: the engine (support, imaging, imagefiles, rain), the
# settings and the shell over platform/win32, the program mosaira.scr, and
# the engine's test programs as static .exe files.
enable_language(RC)
include(GNUInstallDirs)
add_subdirectory(src/support)
add_subdirectory(src/platform)
add_subdirectory(src/imaging)
add_subdirectory(src/imagefiles)
add_subdirectory(src/rain)
# The maker's web page ("最新情報"): none by default on Windows, where the
# Linux build's installed README has no place.
set(MOSAIRA_WEB_PAGE "" CACHE STRING "Address the configuration dialog opens for its latest-news button")
add_subdirectory(src/settings)
add_subdirectory(src/lock)
add_subdirectory(src/shell)

# The screen saver: a GUI program named .scr, with dialog 101 in its
# resources, and beside it the version information, the icon, the manifest
# and its name (resources.rc).
# The icon: data/mosaira.svg drawn at each size Windows asks for, in one .ico.
find_program(MOSAIRA_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(MOSAIRA_ICOTOOL icotool REQUIRED)
set(MOSAIRA_ICON_FILE ${PROJECT_BINARY_DIR}/mosaira.ico)
set(icon_pictures "")
set(icon_commands "")
foreach(size IN ITEMS 16 20 24 32 40 48 64 256)
  if(size EQUAL 256)
    # Stored as PNG, as Windows keeps its 256-pixel icons.
    list(APPEND icon_pictures --raw=${PROJECT_BINARY_DIR}/icon/mosaira-${size}.png)
  else()
    list(APPEND icon_pictures ${PROJECT_BINARY_DIR}/icon/mosaira-${size}.png)
  endif()
  list(APPEND icon_commands COMMAND ${MOSAIRA_RSVG_CONVERT} -w ${size} -h ${size}
       -o ${PROJECT_BINARY_DIR}/icon/mosaira-${size}.png ${PROJECT_SOURCE_DIR}/data/mosaira.svg)
endforeach()
add_custom_command(OUTPUT ${MOSAIRA_ICON_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icon
  ${icon_commands}
  COMMAND ${MOSAIRA_ICOTOOL} -c -o ${MOSAIRA_ICON_FILE} ${icon_pictures}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/mosaira.svg
  COMMENT "Making mosaira.ico from data/mosaira.svg")
set(MOSAIRA_MANIFEST_FILE ${PROJECT_BINARY_DIR}/mosaira.manifest)
configure_file(src/platform/win32/mosaira.manifest.in ${MOSAIRA_MANIFEST_FILE} @ONLY)
configure_file(src/platform/win32/resources.rc.in ${PROJECT_BINARY_DIR}/resources.rc @ONLY)
set_source_files_properties(${PROJECT_BINARY_DIR}/resources.rc PROPERTIES
  OBJECT_DEPENDS "${MOSAIRA_ICON_FILE};${MOSAIRA_MANIFEST_FILE}")
add_executable(mosaira WIN32 src/main.cpp src/platform/win32/mosaira.rc ${PROJECT_BINARY_DIR}/resources.rc
               ${MOSAIRA_ICON_FILE})
target_link_libraries(mosaira PRIVATE shell)
set_target_properties(mosaira PROPERTIES SUFFIX ".scr")
# What scripts/package-windows writes into the installer: the version (line
# 1) and the maker (line 2).
file(WRITE ${PROJECT_BINARY_DIR}/package-info.txt "${PROJECT_VERSION}\n${MOSAIRA_COMPANY}\n")

if(MOSAIRA_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/win32)
endif()

# Pictures of the glyph atlas and the preview, for looking at.
add_executable(glyph_pictures tools/GlyphPictures.cpp)
target_link_libraries(glyph_pictures PRIVATE rain imagefiles)
# The glyph masks as text, for comparing two builds' masks.
add_executable(glyph_masks tools/GlyphMasks.cpp)
target_link_libraries(glyph_masks PRIVATE rain)
