<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name></name>
    <message id="menu.about">
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
    <message id="menu.logs">
        <source>Disable logs|Enable logs</source>
        <translation>Journaux</translation>
    </message>
</context>
</TS>
