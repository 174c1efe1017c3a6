# JUCE's recommended warnings for Vorlo's own code (source/, tests/, bench/, tools/); JUCE's module
# sources, compiled into the shared-code target, keep JUCE's own flags.
get_target_property(VORLO_WARNING_FLAGS juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports false dangling-pointer warnings inside JUCE's ListenerList.
    list(APPEND VORLO_WARNING_FLAGS -Wno-dangling-pointer)
endif()
if(VORLO_WERROR)
    list(APPEND VORLO_WARNING_FLAGS -Werror)
endif()

# For a target whose every source is ours.
function(vorlo_add_warnings target)
    target_compile_options(${target} PRIVATE ${VORLO_WARNING_FLAGS})
endfunction()
