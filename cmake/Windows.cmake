# The Windows build: the engine (support, imaging, imagefiles, rain) over
# platform/win32, and the engine's test programs as static .exe files. The
# shell, the settings and the program itself still speak to the Linux
# platform only, so they are not part of this build yet.
add_subdirectory(src/support)
add_subdirectory(src/platform/win32)
add_subdirectory(src/imaging)
add_subdirectory(src/imagefiles)
add_subdirectory(src/rain)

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
