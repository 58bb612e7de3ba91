// GTK 3 dialogs, built as the dialogs module. Each runs modally on the
// program's one thread and is destroyed before the call returns.
#include "platform/linux/gtk/DialogTable.h"

#include "platform/TextEncoding.h"

#include <cstring>
#include <gtk/gtk.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kDialogCss[] =
    "* { font-family: \"MS PGothic\", \"IPAPGothic\", \"IPAGothic\", sans-serif; font-size: 9pt; }";
enum Response { kBrowse = 1002, kWebPage = 1000 };
constexpr int kChooserWidth = 640;
constexpr int kChooserHeight = 440;
// "モザイラ　Version1.0", with a full-width space.
constexpr char kDialogTitle[] = "\xE3\x83\xA2\xE3\x82\xB6\xE3\x82\xA4\xE3\x83\xA9\xE3\x80\x80Version1.0";
// "「%s」を含むフォルダは指定できません": a folder named with a character whose
// Shift-JIS form reads back as another character.
constexpr char kUnusableFolderFormat[] =
    "\xE3\x80\x8C%s\xE3\x80\x8D\xE3\x82\x92\xE5\x90\xAB\xE3\x82\x80\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80"
    "\xE3\x81\xAF\xE6\x8C\x87\xE5\xAE\x9A\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93";

std::string Utf8(const char* sjis)
{
    std::string utf8;
    if (!SjisToUtf8(sjis, utf8)) {
        utf8.assign(1, '?');
    }
    return utf8;
}

void ApplyFont(GtkWidget* widget)
{
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kDialogCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(widget), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}


// Refuses an insertion that would make the field's Shift-JIS text longer
// than the folder buffer holds (or that has no Shift-JIS form).
void LimitInsertion(GtkEditable* editable, const gchar* text, gint length, gint* position, gpointer)
{
    const char* current = gtk_entry_get_text(GTK_ENTRY(editable));
    const std::size_t insertedBytes = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    const auto at = static_cast<std::size_t>(g_utf8_offset_to_pointer(current, *position) - current);
    std::string result;
    result.reserve(std::strlen(current) + insertedBytes);
    result.append(current, at).append(text, insertedBytes).append(current + at);
    std::string sjis;
    if (!Utf8ToSjis(result.c_str(), sjis) || sjis.size() >= kFolderFieldBytes) {
        g_signal_stop_emission_by_name(editable, "insert-text");
        gtk_widget_error_bell(GTK_WIDGET(editable));
    }
}

// A folder is usable only when its name comes back unchanged from
// Shift-JIS: the system keeps every path in Shift-JIS, and a name such as
// 写真〜2023 would be stored as 写真～2023, a folder that does not exist. Such
// a folder is refused with a message that names the first character at
// fault. True when it was refused.
bool RefuseUnusableFolder(GtkWindow* parent, const char* utf8Folder)
{
    std::string sjis;
    if (Utf8ToSjisExact(utf8Folder, sjis)) {
        return false;
    }
    const std::string character = FirstUnusableCharacter(utf8Folder);
    // A byte that is no UTF-8 (a file name from another encoding) shows as
    // the replacement character.
    gchar* shown = g_utf8_make_valid(character.empty() ? "?" : character.c_str(), -1);
    gchar* text = g_strdup_printf(kUnusableFolderFormat, shown);
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), kDialogTitle);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
    ApplyFont(box);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    g_free(text);
    g_free(shown);
    return true;
}

bool GtkStartToolkit()
{
    static int started = -1;
    if (started < 0) {
        // Every window of the system carries its class, for the
        // single-instance test.
        g_set_prgname("mosaira");
        started = gtk_init_check(nullptr, nullptr) ? 1 : 0;
        // After the start, which sets the class from the program's name.
        gdk_set_program_class("MOSAIRA.gwp");
    }
    return started == 1;
}

void GtkShowMessageBox(const char* text, const char* caption)
{
    if (!GtkStartToolkit()) {
        return;
    }
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", Utf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), Utf8(caption).c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    ApplyFont(dialog);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

void GtkRunConfigurationDialog(const ConfigurationDialogActions& actions)
{
    if (!GtkStartToolkit()) {
        return;
    }
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), kDialogTitle);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    ApplyFont(dialog);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid);

    GtkWidget* label = gtk_label_new("\xE7\x94\xBB\xE5\x83\x8F\xE6\xA0\xBC\xE7\xB4\x8D\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB"
                                     "\xE3\x83\x80");  // 画像格納フォルダ
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    GtkWidget* field = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(field), 44);
    gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
    gtk_entry_set_text(GTK_ENTRY(field), Utf8(actions.initialFolder.c_str()).c_str());
    g_signal_connect(field, "insert-text", G_CALLBACK(LimitInsertion), nullptr);
    GtkWidget* browse = gtk_button_new_with_label("\xE5\x8F\x82\xE7\x85\xA7");                        // 参照
    GtkWidget* web = gtk_button_new_with_label("\xE6\x9C\x80\xE6\x96\xB0\xE6\x83\x85\xE5\xA0\xB1");  // 最新情報
    GtkWidget* cancel = gtk_button_new_with_label("\xEF\xBD\xB7\xEF\xBD\xAC\xEF\xBE\x9D\xEF\xBD\xBE\xEF\xBE\x99");  // ｷｬﾝｾﾙ
    GtkWidget* ok = gtk_button_new_with_label("OK");
    gtk_widget_set_can_default(ok, TRUE);
    // The three buttons of the bottom row are of one width, as in the
    // dialog's layout.
    GtkSizeGroup* bottomRow = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
    for (GtkWidget* button : {web, cancel, ok}) {
        gtk_size_group_add_widget(bottomRow, button);
    }
    g_object_unref(bottomRow);

    // Rows in the order of the tab chain: field, browse, web page, cancel, OK.
    gtk_grid_attach(GTK_GRID(grid), label, 0, 0, 5, 1);
    gtk_grid_attach(GTK_GRID(grid), field, 0, 1, 4, 1);
    gtk_grid_attach(GTK_GRID(grid), browse, 4, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), web, 2, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), cancel, 3, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), ok, 4, 2, 1, 1);
    g_signal_connect_swapped(browse, "clicked", G_CALLBACK(+[](GtkDialog* d) { gtk_dialog_response(d, kBrowse); }),
                             dialog);
    g_signal_connect_swapped(web, "clicked", G_CALLBACK(+[](GtkDialog* d) { gtk_dialog_response(d, kWebPage); }),
                             dialog);
    g_signal_connect_swapped(cancel, "clicked",
                             G_CALLBACK(+[](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_CANCEL); }), dialog);
    g_signal_connect_swapped(ok, "clicked", G_CALLBACK(+[](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_OK); }),
                             dialog);
    gtk_widget_show_all(dialog);
    gtk_widget_grab_default(ok);
    gtk_widget_grab_focus(field);

    for (;;) {
        const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
        if (response == kBrowse) {
            // The browser starts from the field's folder and gives back the
            // chosen one.
            std::string chosen;
            if (!Utf8ToSjis(gtk_entry_get_text(GTK_ENTRY(field)), chosen)) {
                chosen.clear();
            }
            if (actions.browse && actions.browse(chosen)) {
                gtk_entry_set_text(GTK_ENTRY(field), Utf8(chosen.c_str()).c_str());
            }
            continue;
        }
        if (response == kWebPage) {
            if (actions.openWebPage) {
                actions.openWebPage();
            }
            continue;
        }
        if (response == GTK_RESPONSE_OK) {
            // A folder that cannot be stored as it is named keeps the dialog
            // open, with nothing stored.
            const char* text = gtk_entry_get_text(GTK_ENTRY(field));
            if (RefuseUnusableFolder(GTK_WINDOW(dialog), text)) {
                gtk_widget_grab_focus(field);
                continue;
            }
            std::string sjis;
            if (!Utf8ToSjisExact(text, sjis)) {
                sjis.clear();
            }
            actions.accept(sjis.c_str());
        }
        break;  // OK, Cancel, Esc, the close box
    }
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

bool GtkChooseFolder(const char* title, std::string& folder, bool& cancelled)
{
    cancelled = false;
    if (!GtkStartToolkit()) {
        return false;
    }
    std::vector<char> saved(4096);
    if (getcwd(saved.data(), saved.size()) == nullptr) {
        return false;
    }
    GtkWidget* chooser = gtk_file_chooser_dialog_new(Utf8(title).c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                     "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_ACCEPT,
                                                     nullptr);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_window_set_position(GTK_WINDOW(chooser), GTK_WIN_POS_CENTER);
    gtk_window_set_default_size(GTK_WINDOW(chooser), kChooserWidth, kChooserHeight);
    // It opens on the folder the field names (when there is one), not on
    // the recent files, where no folder can be chosen by typing.
    std::string start;
    if (!folder.empty() && SjisToUtf8(folder.c_str(), start) && g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
    } else if (const char* home = g_get_home_dir()) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), home);
    }
    // A folder that cannot be stored as it is named is refused, and the
    // chooser stays open for another choice.
    bool chosen = false;
    while (!chosen && !cancelled) {
        if (gtk_dialog_run(GTK_DIALOG(chooser)) != GTK_RESPONSE_ACCEPT) {
            cancelled = true;
            break;
        }
        gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        std::string sjis;
        if (path == nullptr) {
            break;
        }
        if (!RefuseUnusableFolder(GTK_WINDOW(chooser), path) && Utf8ToSjisExact(path, sjis) && !sjis.empty()) {
            folder = sjis;
            chosen = true;
        }
        g_free(path);
    }
    gtk_widget_destroy(chooser);
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
    [[maybe_unused]] const int restored = chdir(saved.data());
    return chosen;
}

void GtkOpenUri(const char* uri)
{
    if (GtkStartToolkit()) {
        gtk_show_uri_on_window(nullptr, uri, GDK_CURRENT_TIME, nullptr);
    }
}

bool GtkAskInDialog(const char* utf8Prompt, bool echo, char* answer, std::size_t capacity)
{
    if (!GtkStartToolkit() || capacity == 0) {
        return false;
    }
    GtkWidget* dialog = gtk_dialog_new_with_buttons("Mosaira", nullptr, GTK_DIALOG_MODAL, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    ApplyFont(dialog);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 8);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box);
    GtkWidget* label = gtk_label_new(utf8Prompt);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(entry), echo ? TRUE : FALSE);
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_entry_set_max_length(GTK_ENTRY(entry), static_cast<gint>(capacity / 4));
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_widget_show_all(dialog);
    bool accepted = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
        const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
        if (std::strlen(text) < capacity) {
            std::strcpy(answer, text);
            accepted = true;
        }
    }
    // The entry's own copy of a password is cleared before the widget goes.
    gtk_entry_set_text(GTK_ENTRY(entry), "");
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
    return accepted;
}

void GtkShowServiceMessage(const char* utf8Text, bool error)
{
    if (!GtkStartToolkit()) {
        return;
    }
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", utf8Text);
    gtk_window_set_title(GTK_WINDOW(dialog), "Mosaira");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    ApplyFont(dialog);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const DialogTable* MosairaDialogTable()
{
    static const DialogTable table{GtkStartToolkit, GtkShowMessageBox, GtkRunConfigurationDialog, GtkChooseFolder,
                                   GtkOpenUri,      GtkAskInDialog,    GtkShowServiceMessage};
    return &table;
}
