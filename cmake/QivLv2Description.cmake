# cmake -DDESCRIPTION=<bundle>/dsp.ttl -P QivLv2Description.cmake
#
# Corrects the plug-in description the framework writes into an LV2 bundle, in place:
#  - the maker's e-mail is written as a bare address, which hosts read as a file path relative
#    to the bundle; it becomes a mailto: URI;
#  - the plug-in is a meter, so it is classed as an analyser (the VST3 build says Fx|Analyzer).
# Running it again on a corrected file changes nothing. A file with neither the framework's
# text nor the corrected text fails the build, so a changed generator is noticed.

if(NOT DESCRIPTION OR NOT EXISTS "${DESCRIPTION}")
    message(FATAL_ERROR "no LV2 description at '${DESCRIPTION}'")
endif()
file(READ "${DESCRIPTION}" ttl)
set(original "${ttl}")

string(REGEX REPLACE "(\tfoaf:mbox <)([^:>]+@[^>]+>)" "\\1mailto:\\2" ttl "${ttl}")
if(NOT ttl MATCHES "\tfoaf:mbox <mailto:[^>]+@[^>]+> ;")
    message(FATAL_ERROR "${DESCRIPTION}: no maker's e-mail found")
endif()

string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:AnalyserPlugin ;\n" ttl "${ttl}")
if(NOT ttl MATCHES "\ta lv2:Plugin , lv2:AnalyserPlugin ;\n")
    message(FATAL_ERROR "${DESCRIPTION}: no plug-in class found")
endif()

if(NOT ttl STREQUAL original)
    file(WRITE "${DESCRIPTION}" "${ttl}")
endif()
