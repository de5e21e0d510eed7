<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name></name>
    <message id="menu.about">
        <source>About %1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>Über %1</translation>
    </message>
    <message id="menu.hide">
        <source>Hide %1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>%1 ausblenden</translation>
    </message>
    <message id="menu.quit">
        <source>Quit %1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>%1 beenden</translation>
    </message>
    <message id="window.title">
        <source>%1</source>
        <extracomment>%1 is the application's name.</extracomment>
        <translation>%1</translation>
    </message>
    <message id="menu.logs">
        <source>Disable logs|Enable logs</source>
        <extracomment>Two texts separated by "|": the title while logs are on (it switches them off), then the title while they are off.</extracomment>
        <translation>Protokolle deaktivieren|Protokolle aktivieren</translation>
    </message>
    <message id="window.explanation">
        <source>Collects diagnostic information about this Mac and the Vandrell products into an archive on your Desktop. Send the archive to Vandrell support.</source>
        <translation>Sammelt Diagnosedaten über diesen Mac und die Vandrell-Produkte in einem Archiv auf Ihrem Schreibtisch. Senden Sie das Archiv an den Vandrell-Support.</translation>
    </message>
    <message id="button.diagnostics">
        <source>Collect Diagnostics</source>
        <translation>Diagnosedaten sammeln</translation>
    </message>
    <message id="status.idle">
        <source>Ready.</source>
        <translation>Bereit.</translation>
    </message>
    <message id="status.running">
        <source>Collecting. This can take several minutes.</source>
        <translation>Sammeln läuft. Das kann einige Minuten dauern.</translation>
    </message>
    <message id="status.saved">
        <source>Archive saved: %1</source>
        <translation>Archiv gespeichert: %1</translation>
    </message>
    <message id="message.notwritten">
        <source>No archive was written. The collected data stays in the folder %1.</source>
        <translation>Es wurde kein Archiv geschrieben. Die gesammelten Daten bleiben im Ordner %1.</translation>
    </message>
    <message id="summary.steps">
        <source>Steps: %1</source>
        <extracomment>%1 lists the steps per outcome, e.g. "52 ok, 3 empty, 1 denied".</extracomment>
        <translation>Schritte: %1</translation>
    </message>
    <message id="summary.denied">
        <source>Some data could not be read: access was denied. Give VandrellProfiler Full Disk Access in System Settings, Privacy &amp; Security, then run it again.</source>
        <translation>Einige Daten konnten nicht gelesen werden: Der Zugriff wurde verweigert. Geben Sie VandrellProfiler in den Systemeinstellungen unter „Datenschutz &amp; Sicherheit“ den Festplattenvollzugriff und starten Sie es dann erneut.</translation>
    </message>
    <message id="summary.sha256">
        <source>Archive SHA-256: %1</source>
        <extracomment>%1 is the archive's SHA-256 checksum in hex.</extracomment>
        <translation>SHA-256 des Archivs: %1</translation>
    </message>
    <message id="check.redact">
        <source>Hide personal data</source>
        <translation>Persönliche Daten ausblenden</translation>
    </message>
    <message id="redaction.none">
        <source>Hidden personal data: none found.</source>
        <translation>Ausgeblendete persönliche Daten: keine gefunden.</translation>
    </message>
    <message id="redaction.hidden">
        <source>Hidden personal data: %1.</source>
        <extracomment>%1 lists the kinds of data and how many values of each were hidden.</extracomment>
        <translation>Ausgeblendete persönliche Daten: %1.</translation>
    </message>
    <message id="redaction.leftout">
        <source>Left out of the archive: %1 (%2)</source>
        <extracomment>%1 is a file of the collection, %2 why it could not go into the archive.</extracomment>
        <translation>Nicht ins Archiv aufgenommen: %1 (%2)</translation>
    </message>
    <message id="redaction.mapfailed">
        <source>The list of hidden values could not be written to %1.</source>
        <translation>Die Liste der ausgeblendeten Werte konnte nicht nach %1 geschrieben werden.</translation>
    </message>
</context>
</TS>
