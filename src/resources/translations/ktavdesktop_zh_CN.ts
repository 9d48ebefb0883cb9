<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Global</name>
    <message>
        <source>TAV Search.lnk</source>
        <translation>TAV Search.lnk</translation>
    </message>
    <message>
        <source>TAV Reduzi Desktop Search</source>
        <translation>TAV Reduzi 桌面搜索</translation>
    </message>
</context>
<context>
    <name>KTavDesktopMessageBox</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Can&apos;t Open File</source>
        <translation>无法打开文件</translation>
    </message>
</context>
<context>
    <name>KTavDesktopSearchListDelegate</name>
    <message>
        <source>open file folder</source>
        <translation>打开文件所在位置</translation>
    </message>
</context>
<context>
    <name>KTavDesktopShortcutDlg</name>
    <message>
        <source>Create shortcuts to make it easier to start</source>
        <translation>创建桌面快捷方式，启动更方便</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>No more prompts</source>
        <translation>不再提示</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Unable to open &quot;%1&quot;,This file may have been renamed, deleted or moved.</source>
        <translation>无法打开“%1”，该文件可能已被重命名、删除或移动。</translation>
    </message>
</context>
</TS>
