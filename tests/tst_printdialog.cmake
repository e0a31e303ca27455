# Chooses queues of the test scheduler by position: see tst_printing.cmake.
set_tests_properties(tst_printdialog PROPERTIES RESOURCE_LOCK prelario_cups_queues LABELS cups)
