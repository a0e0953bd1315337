#pragma once

// The exit statuses of relvanta-extract.
enum ExitStatus : int {
    exitSuccess = 0,
    exitFailure = 1,           // connection, dictionary, file, a check, or an import that could not start
    exitUsage = 2,             // the command line
    exitImporterFailed = 3,    // the importer ended with a status other than 0
    exitImportTimeout = 4,     // the importer was still running at --import-timeout
    exitFindings = 5,          // --check or --strict found what the database cannot back
    exitStoppedBySignal = 128, // plus the signal's number: SIGINT, SIGTERM, SIGHUP or SIGQUIT stopped the run
};
