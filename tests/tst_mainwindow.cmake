# Reads the forms' descriptions on threads of their own and ends with a generation still
# running: part of the ThreadSanitizer run.
set_tests_properties(tst_mainwindow PROPERTIES LABELS threads)
