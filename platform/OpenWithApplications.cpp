// GIO's headers name struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "platform/OpenWithApplications.h"

#include <QFileInfo>

namespace OpenWithApplications {

namespace {

Application describe(GAppInfo *info)
{
    Application app;
    if (!G_IS_DESKTOP_APP_INFO(info)) {
        return app;
    }
    const char *file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
    if (!file) {
        return app;
    }
    app.path = QString::fromUtf8(file);
    app.name = QFileInfo(app.path).completeBaseName();
    if (GIcon *icon = g_app_info_get_icon(info); icon && G_IS_THEMED_ICON(icon)) {
        const gchar *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        if (names && names[0]) {
            app.iconName = QString::fromUtf8(names[0]);
        }
    }
    return app;
}

} // namespace

QIcon Application::icon() const
{
    return iconName.isEmpty() ? QIcon() : QIcon::fromTheme(iconName);
}

QList<Application> applicationsForFile(const QString &filePath)
{
    QList<Application> list;
    GFile *file = g_file_new_for_path(filePath.toUtf8().constData());
    GFileInfo *info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                        nullptr, nullptr);
    g_object_unref(file);
    if (!info) {
        return list;
    }
    const char *type = g_file_info_get_content_type(info);
    gchar *contentType = g_strdup(type ? type : "text/plain");
    g_object_unref(info);

    if (GAppInfo *preferred = g_app_info_get_default_for_type(contentType, FALSE)) {
        list << describe(preferred);
        g_object_unref(preferred);
    }
    GList *all = g_app_info_get_all_for_type(contentType);
    for (GList *it = all; it; it = it->next) {
        const Application app = describe(G_APP_INFO(it->data));
        if (!app.path.isEmpty() && (list.isEmpty() || list.first().path != app.path)) {
            list << app;
        }
    }
    g_list_free_full(all, g_object_unref);
    g_free(contentType);
    list.removeIf([](const Application &app) { return app.path.isEmpty(); });
    return list;
}

Application applicationAt(const QString &path)
{
    GDesktopAppInfo *info = g_desktop_app_info_new_from_filename(path.toUtf8().constData());
    if (!info) {
        return {};
    }
    const Application app = describe(G_APP_INFO(info));
    g_object_unref(info);
    return app;
}

bool launch(const QString &applicationPath, const QString &filePath)
{
    GDesktopAppInfo *info = g_desktop_app_info_new_from_filename(applicationPath.toUtf8().constData());
    if (!info) {
        return false;
    }
    GFile *file = g_file_new_for_path(filePath.toUtf8().constData());
    GList *files = g_list_append(nullptr, file);
    const gboolean ok = g_app_info_launch(G_APP_INFO(info), files, nullptr, nullptr);
    g_list_free(files);
    g_object_unref(file);
    g_object_unref(info);
    return ok;
}

} // namespace OpenWithApplications
