<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Global</name>
    <message>
        <source>TAV Search.desktop</source>
        <translation>TAV Search.desktop</translation>
    </message>
    <message>
        <source>TAV Reduzi Desktop Search</source>
        <translation>TAV Reduzi 桌面搜索</translation>
    </message>
</context>
<context>
    <name>KTAVDesktopSearchStateWidget</name>
    <message>
        <source>Click Here To Emit LinkLabel Signal.</source>
        <translation>点击此处发出链接信号。</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>无结果</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>正在搜索...</translation>
    </message>
    <message>
        <source>Sorting by date...</source>
        <translation>正在按日期排序...</translation>
    </message>
    <message>
        <source>The Local File Search Service Is Not Running.</source>
        <translation>本地文件搜索服务未运行。</translation>
    </message>
    <message>
        <source>The Local File Search Service Is Initializing.</source>
        <translation>本地文件搜索服务正在初始化。</translation>
    </message>
</context>
<context>
    <name>KTavDesktopInactiveWidget</name>
    <message>
        <source>Search file</source>
        <translation>搜索文件</translation>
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
    <name>KTavDesktopSearch</name>
    <message>
        <source>TAV Search</source>
        <translation>TAV 搜索</translation>
    </message>
</context>
<context>
    <name>KTavDesktopSearchBodyWidget</name>
    <message>
        <source>all</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>document</source>
        <translation>文档</translation>
    </message>
    <message>
        <source>image</source>
        <translation>图片</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>桌面</translation>
    </message>
    <message>
        <source>Sort by date</source>
        <translation>按日期排序</translation>
    </message>
    <message>
        <source>Click Here To Start The Local Search Service.</source>
        <translation>点击此处启动本地搜索服务。</translation>
    </message>
</context>
<context>
    <name>KTavDesktopSearchContentWidget</name>
    <message>
        <source>create desktop shortcut</source>
        <translation>创建桌面快捷方式</translation>
    </message>
    <message>
        <source>feedback</source>
        <translation>反馈</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Enter the keyword to search for the file.</source>
        <translation>输入关键字搜索文件。</translation>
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
    <name>KTavDesktopSearchRecordWidget</name>
    <message>
        <source>Search Records</source>
        <translation>搜索记录</translation>
    </message>
    <message>
        <source>Clear Records</source>
        <translation>清除记录</translation>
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
