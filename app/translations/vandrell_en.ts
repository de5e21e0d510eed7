<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="menu.about">
        <source>About %1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>About %1</translation>
    </message>
    <message id="menu.hide">
        <source>Hide %1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>Hide %1</translation>
    </message>
    <message id="menu.quit">
        <source>Quit %1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>Quit %1</translation>
    </message>
    <message id="window.title">
        <source>%1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>%1</translation>
    </message>
    <message id="menu.logs">
        <source>Disable logs|Enable logs</source>
        <extracomment>Two texts separated by "|": the title while logs are on (it switches them off), then the title while they are off.</extracomment>
        <translation>Disable logs|Enable logs</translation>
    </message>
    <message id="window.explanation">
        <source>Collects diagnostic information about this Mac and the Vandrell products into an archive on your Desktop. Send the archive to Vandrell support.</source>
        <translation>Collects diagnostic information about this Mac and the Vandrell products into an archive on your Desktop. Send the archive to Vandrell support.</translation>
    </message>
    <message id="button.diagnostics">
        <source>Collect Diagnostics</source>
        <translation>Collect Diagnostics</translation>
    </message>
    <message id="status.idle">
        <source>Ready.</source>
        <translation>Ready.</translation>
    </message>
    <message id="status.running">
        <source>Collecting. This can take several minutes.</source>
        <translation>Collecting. This can take several minutes.</translation>
    </message>
    <message id="status.saved">
        <source>Archive saved: %1</source>
        <translation>Archive saved: %1</translation>
    </message>
    <message id="message.notwritten">
        <source>No archive was written. The collected data stays in the folder %1.</source>
        <translation>No archive was written. The collected data stays in the folder %1.</translation>
    </message>
    <message id="summary.steps">
        <source>Steps: %1</source>
        <extracomment>%1 lists the steps per outcome, e.g. "52 ok, 3 empty, 1 denied".</extracomment>
        <translation>Steps: %1</translation>
    </message>
    <message id="summary.denied">
        <source>Some data could not be read: access was denied. Give VandrellProfiler Full Disk Access in System Settings, Privacy &amp; Security, then run it again.</source>
        <translation>Some data could not be read: access was denied. Give VandrellProfiler Full Disk Access in System Settings, Privacy &amp; Security, then run it again.</translation>
    </message>
    <message id="summary.sha256">
        <source>Archive SHA-256: %1</source>
        <extracomment>%1 is the archive's SHA-256 checksum in hex.</extracomment>
        <translation>Archive SHA-256: %1</translation>
    </message>
    <message id="check.redact">
        <source>Hide personal data</source>
        <translation>Hide personal data</translation>
    </message>
    <message id="redaction.none">
        <source>Hidden personal data: none found.</source>
        <translation>Hidden personal data: none found.</translation>
    </message>
    <message id="redaction.hidden">
        <source>Hidden personal data: %1.</source>
        <extracomment>%1 lists the kinds of data and how many values of each were hidden.</extracomment>
        <translation>Hidden personal data: %1.</translation>
    </message>
    <message id="redaction.leftout">
        <source>Left out of the archive: %1 (%2)</source>
        <extracomment>%1 is a file of the collection, %2 why it could not go into the archive.</extracomment>
        <translation>Left out of the archive: %1 (%2)</translation>
    </message>
    <message id="redaction.mapfailed">
        <source>The list of hidden values could not be written to %1.</source>
        <translation>The list of hidden values could not be written to %1.</translation>
    </message>
</context>
</TS>
