#pragma once

#include <QString>

// The ten entries of the main window that the settings store keeps.
struct Settings {
    QString DSN;
    QString UID;
    QString PWD;
    QString tableOwner;
    QString DBAlias;
    QString outputFile;
    QString commandLine;
    QString QVRDirectory;
    bool userTables = true;
    int dbType = -1; // position in the database type list: -1 none, 0 "Oracle", 1 "MS SQL"

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The values "Load Defaults" puts into six fields of the window.
struct FactoryValues {
    QString QVRDirectory;
    QString DBAlias;
    QString commandLine;
    QString outputFile;
    QString DSN;
    QString UID;
};

// The directory of the executable, in the platform's notation, followed by
// the import file's name. Worked out afresh on every call.
QString defaultOutputPath();

// The import command line with its four placeholders.
QString commandLineTemplate();

// What a store without any key gives.
Settings absentKeyDefaults();

FactoryValues factoryValues();
