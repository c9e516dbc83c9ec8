# Every third-party dependency, found once. All of them come from Debian
# packages listed in scripts/debian-packages.txt.

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)

pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(OPENBLAS REQUIRED IMPORTED_TARGET openblas)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

if(RAVIK_BUILD_APP)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus)
  find_package(QCoro6 REQUIRED COMPONENTS Core)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xi xtst xcb xfixes)
  pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
  pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse libpulse-simple)
  pkg_check_modules(POCKETSPHINX REQUIRED IMPORTED_TARGET pocketsphinx sphinxbase)
  # Debian's sphinxbase.pc names /usr/include/sphinxbase, which no package ships;
  # CMake refuses imported targets with missing include folders.
  get_target_property(sphinx_includes PkgConfig::POCKETSPHINX INTERFACE_INCLUDE_DIRECTORIES)
  list(FILTER sphinx_includes EXCLUDE REGEX "^/usr/include/sphinxbase$")
  set_target_properties(PkgConfig::POCKETSPHINX PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${sphinx_includes}")
endif()

if(RAVIK_BUILD_TESTS)
  find_package(GTest REQUIRED)
  if(RAVIK_BUILD_APP)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  endif()
endif()

# The loopback model hub serves the tests and the download benchmark.
if(RAVIK_BUILD_TESTS OR RAVIK_BUILD_BENCH)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

if(RAVIK_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  pkg_check_modules(FFTW3F IMPORTED_TARGET fftw3f)
  pkg_check_modules(KISSFFT IMPORTED_TARGET kissfft-float)
  pkg_check_modules(SENTENCEPIECE IMPORTED_TARGET sentencepiece)
endif()
