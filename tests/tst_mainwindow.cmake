# Opens previews from the buttons, whose generations run on worker threads, and ends a window
# with one still running: part of the ThreadSanitizer run.
set_tests_properties(tst_mainwindow PROPERTIES LABELS threads)
