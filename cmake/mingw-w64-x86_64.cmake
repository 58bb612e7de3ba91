# Cross-compiling for 64-bit Windows with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix): the POSIX thread model, so that std::thread
# and std::mutex work, and a static runtime, so that every program is one
# file that needs no MinGW DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)
# Tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# GCC on Win64 cannot rely on a 32-byte aligned stack, yet it spills AVX
# registers with aligned moves; the assembler turns them into unaligned ones.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Libraries and headers come from the MinGW system folder and from the
# prefix of the cross-built libraries (MOSAIRA_WINDOWS_LIBS), never from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${MOSAIRA_WINDOWS_LIBS})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MOSAIRA_WINDOWS_LIBS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib is linked statically too: the MinGW system folder also holds its
# import library, which would make every program need zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
