# Starts and stops a CUPS scheduler of its own (never the run's shared one), so it needs no lock
# on the shared queues. A hang of the print or save path fails the test function in two minutes,
# long before the test's own time limit.
target_compile_definitions(tst_faults PRIVATE
    PRELARIO_SCHEDULER_SCRIPT="${PROJECT_SOURCE_DIR}/tools/cups-test-scheduler.sh")
# Opens previews, whose generations run on worker threads: part of the ThreadSanitizer run too.
set_tests_properties(tst_faults PROPERTIES LABELS "cups;threads")
set_property(TEST tst_faults APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=120000")
