# Names the tempo's and the shifts' units with the LV2 units vocabulary, which the framework's
# TTL writer knows only for dB, Hz, ms, s and %: hosts then show "BPM" and semitones in their own
# way and may convert them. Fails the build if the block it replaces is no longer written.
# Usage: cmake -DTTL=path/to/TandroLitePlugin.ttl -P lv2_units.cmake
file(READ "${TTL}" ttl)
foreach(pair "BPM|%f|bpm" "st|%d|semitone12TET")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 label)
  list(GET pair 1 render)
  list(GET pair 2 unit)
  set(block "unit:unit [\n            a unit:Unit ;\n            rdfs:label  \"${label}\" ;\n            unit:symbol \"${label}\" ;\n            unit:render \"${render} ${label}\" ;\n        ] ;")
  string(FIND "${ttl}" "${block}" at)
  if(at EQUAL -1)
    string(FIND "${ttl}" "unit:unit unit:${unit} ;" done)
    if(done EQUAL -1)
      message(FATAL_ERROR "${TTL}: no unit block for \"${label}\" to name unit:${unit}")
    endif()
  endif()
  string(REPLACE "${block}" "unit:unit unit:${unit} ;" ttl "${ttl}")
endforeach()
file(WRITE "${TTL}" "${ttl}")
