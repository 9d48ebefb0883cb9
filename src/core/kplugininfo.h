#pragma once

#include <QString>
#include <QStringList>

// One add-on package's attributes as the add-on list or the package's attribute file gives them.
// Every value stays text as written; content lists the package's files.
struct KPluginInfo
{
    QString name;
    QString version;
    QString type;
    QString mode;
    QString host;
    QString url;
    QString url_diff;
    QString desc;
    QString expired;
    QString entry;
    QString params;
    QString tag;
    QString include_dictnum;
    QString exclude_dictnum;
    QString time;
    QString abandon;
    QString auth;
    QString location;
    QString download_forbidden;
    QString autorun_forbidden;
    QString hot_upgrade;
    QString check_filelist;
    QString p2p_predownload;
    QString predownload;
    QString flow_control;
    QString flow_control_failed_action;
    QString dynamic_url;
    QString last_url;
    QString autorun_delaysecs;
    QString size;
    QString fallback_version;
    QString diff_update;
    QString diff_list;
    QStringList content;
    QString feature_list;
    QString depend_list;
};
