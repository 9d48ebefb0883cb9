# Shared compile settings for every target of the project.
add_library(ktav_settings INTERFACE)
target_compile_options(ktav_settings INTERFACE
  -Wall -Wextra -Wpedantic $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>)
if(KTAV_WERROR)
  target_compile_options(ktav_settings INTERFACE -Werror)
endif()
target_compile_definitions(ktav_settings INTERFACE
  QT_NO_CAST_TO_ASCII QT_USE_QSTRINGBUILDER QT_NO_FOREACH QT_DISABLE_DEPRECATED_BEFORE=0x050F00)

# The libraries loaded at run time bind their own imports as they load, so that a missing one fails
# the load, not a later call; the toolkit's libraries they bring in bind theirs when first called.
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-z,now")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " -Wl,-z,now")

# A build with AddressSanitizer and UndefinedBehaviorSanitizer for the whole project, so that every
# library, program and test runs instrumented. Any report ends the program (no recovery).
option(KTAV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KTAV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  target_sources(ktav_settings INTERFACE ${CMAKE_CURRENT_LIST_DIR}/sanitizerreports.cpp)
  target_link_libraries(ktav_settings INTERFACE ${CMAKE_DL_LIBS})
endif()
