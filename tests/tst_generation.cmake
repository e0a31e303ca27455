# Run by the tsan preset, which selects this label.
set_tests_properties(tst_generation PROPERTIES LABELS threads)
# No printing system reachable: the same path on every machine.
set_property(TEST tst_generation APPEND PROPERTY ENVIRONMENT "CUPS_SERVER=127.0.0.1:1")
