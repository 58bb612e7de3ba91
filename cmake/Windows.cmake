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
# resources.
add_executable(mosaira WIN32 src/main.cpp src/platform/win32/mosaira.rc)
target_link_libraries(mosaira PRIVATE shell)
set_target_properties(mosaira PROPERTIES SUFFIX ".scr")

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
