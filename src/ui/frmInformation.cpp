/*
 * Runs the information panel, a tool window that shows one kind of content at a time, chosen by an
 * action string and its source: a plain text for start, information or error, the workplace's
 * script, an editable graph description, or a filter's description with a row of caption and field
 * for each parameter. UpdateContent first commits any value still being edited, then clears the
 * rows, fills the controls and picks the title. SetLayout measures the height the content needs,
 * keeps the bottom edge, shows the controls whose "tag" contains the action, and applies the
 * geometry through its "Resize" branch and LayoutContent. Edits in parameter fields reach the
 * event filter, and TakeOver writes them either to the catalogue (source "xml") or to the live
 * filter on the workplace (source "workplace").
 */
#include "ui/frmInformation.h"

#include "app/IWorkplaceWindow.h"
#include "app/ParameterDrag.h"
#include "app/WindowPlacement.h"
#include "app/clsIniFile.h"
#include "app/clsManLanguages.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "base/modList.h"
#include "catalogue/clsManDefs.h"
#include "graph/IFilterIcon.h"
#include "graph/IWorkplaceServices.h"
#include "graph/ParameterValueCheck.h"
#include "graph/clsFilter.h"
#include "graph/clsWorkplace.h"
#include "ui/PickColorText.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tov {

namespace {

ToolWindowOptions PanelOptions() {
    // The panel stays out of the task bar and restores only its position, since its height is
    // measured from its content on each layout.
    ToolWindowOptions options;
    options.Name = "frmInformation";
    options.CaptionPosition = QPoint(4, 2);
    // Only left and top come from the placement; the height follows the content.
    options.RestoresSize = false;
    options.InTaskBar = false;
    options.Background = QColor(170, 199, 214);
    return options;
}

QFont GeneralFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(8.25);
    return font;
}

QFont ScriptFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(8.25);
    return font;
}

const QColor kTextColor(0, 78, 128);
const QColor kFieldColor(240, 247, 249);
// Refused values: a dark red that reads well on the panel's blue-grey.
const QColor kRefusedColor(170, 0, 0);

// The start width when the placement has none: 2250 twips.
constexpr int kStartWidth = 150;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QString& text) {
    return text.toStdString();
}

// Boxes start hidden; ShowByTag shows one when its space-separated "tag" contains the lowercased
// action. Wrapping at the widget width with no horizontal scroll bar lets BoxHeight work out the
// height the box needs for a given width.
QTextEdit* NewTextBox(QWidget* parent, const char* name, const char* tag, bool readOnly) {
    auto* box = new QTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setProperty("tag", QString::fromLatin1(tag));
    box->setReadOnly(readOnly);
    box->setAcceptRichText(false);
    box->setFrameShape(QFrame::NoFrame);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setLineWrapMode(QTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->document()->setDocumentMargin(2);
    box->setFont(GeneralFont());
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, QColor(170, 199, 214));
    palette.setColor(QPalette::Text, kTextColor);
    box->setPalette(palette);
    box->hide();
    return box;
}

// The height a text box needs to show all of its text at the given width, wrapped lines
// counted, with a little room to spare so that no scroll bar appears at an exact fit.
int BoxHeight(const QTextEdit* box, int width) {
    // Measured on a copy: the box lays its own document out again whenever it is resized or
    // shown, so its document's size is not to be trusted at this moment.
    QTextDocument doc;
    doc.setDefaultFont(box->font());
    doc.setDocumentMargin(box->document()->documentMargin());
    QTextOption option = box->document()->defaultTextOption();
    option.setWrapMode(box->wordWrapMode());
    doc.setDefaultTextOption(option);
    doc.setPlainText(box->toPlainText());
    const int frame = 2 * box->frameWidth();
    // The width is kept at 1 or more so the copy can still be laid out at a tiny panel width. A
    // frameless box (frame 0) at width 150 with text 31.4 pixels tall gives 32 + 0 + 2 = 34.
    doc.setTextWidth(std::max(1, width - frame));
    return static_cast<int>(std::ceil(doc.size().height())) + frame + 2;
}

// A message as the panel shows it: ending in a full stop; nothing stays nothing.
QString Sentence(const std::string& message) {
    // "Too big" becomes "Too big."; an empty message stays empty, and ShowValueMessage then clears
    // the message line.
    return message.empty() ? QString() : Q(message) + QLatin1Char('.');
}

// A parameter that names a file gets a browse button.
bool NamesAFile(const std::string& type, const std::string& name) {
    // Case-insensitive: type "String" with name "FileName" qualifies.
    const std::string lower = Lower(name);
    return Lower(type) == "string" && (lower == "filename" || lower == "file");
}

// The key the workplace keeps a filter under.
std::string FilterKey(const clsFilter& filter) {
    // A filter with index 7 is kept under "V7"; LiveFilter looks the key up again before every
    // write.
    return "V" + std::to_string(filter.Index());
}

} // namespace

// RowAt(0) creates the first row, and since RemoveRows keeps that row, rows_ is never empty, which
// ShowByTag relies on when it reads rows_[0]. layout_.Geometry starts as the current geometry, so
// a "Resize" before any content has something to apply.
frmInformation::frmInformation(InformationPanelServices services, clsIniFile& ini, bool debugMode,
                               QWidget* parent)
    : ToolWindow(PanelOptions(), ini, debugMode, parent), services_(std::move(services)),
      settings_(ini) {
    setFont(GeneralFont());

    // Tags are matched by substring against the lowercased action, so this box shows for
    // "Information", "Start" and "error".
    txtInformation = NewTextBox(this, "txtInformation", "information start error", true);
    txtScript = NewTextBox(this, "txtScript", "script", true);
    txtScript->setFont(ScriptFont());
    txtScript->setWordWrapMode(QTextOption::WrapAnywhere);
    txtDescription = NewTextBox(this, "txtDescription", "object filter userfunction", true);

    lblGraphDescription = new QLabel(QStringLiteral("Description"), this);
    lblGraphDescription->setObjectName(QStringLiteral("lblGraphDescription"));
    lblGraphDescription->setProperty("tag", QStringLiteral("graph"));
    lblGraphDescription->hide();
    // Editable, as its tooltip tells the user; what is left in it is written back.
    txtGraphDescription = NewTextBox(this, "txtGraphDescription", "graph", false);
    QPalette editable = txtGraphDescription->palette();
    editable.setColor(QPalette::Base, kFieldColor);
    txtGraphDescription->setPalette(editable);
    txtGraphDescription->setFrameShape(QFrame::Box);
    // The panel filters this box's events so that its text is saved when the box loses the
    // keyboard.
    txtGraphDescription->installEventFilter(this);

    cmdUserFuncPicture = new QPushButton(QStringLiteral(" | Picture | "), this);
    cmdUserFuncPicture->setObjectName(QStringLiteral("cmdUserFuncPicture"));
    cmdUserFuncPicture->setProperty("tag", QStringLiteral("userfunction"));
    // Without focus a click on the button leaves the keyboard where it was, so the field being
    // edited is not committed by the click itself.
    cmdUserFuncPicture->setFocusPolicy(Qt::NoFocus);
    cmdUserFuncPicture->hide();

    lblParaMessage = new QLabel(this);
    lblParaMessage->setObjectName(QStringLiteral("lblParaMessage"));
    lblParaMessage->setWordWrap(true);
    QFont bold = GeneralFont();
    bold.setBold(true);
    lblParaMessage->setFont(bold);
    QPalette refused = lblParaMessage->palette();
    refused.setColor(QPalette::WindowText, kRefusedColor);
    lblParaMessage->setPalette(refused);
    lblParaMessage->hide();

    lblDefaults = new QLabel(this);
    lblDefaults->setObjectName(QStringLiteral("lblDefaults"));
    lblDefaults->setWordWrap(true);
    QFont italic = GeneralFont();
    italic.setItalic(true);
    lblDefaults->setFont(italic);
    QPalette note = lblDefaults->palette();
    note.setColor(QPalette::WindowText, kTextColor);
    lblDefaults->setPalette(note);
    lblDefaults->hide();

    // The help button stays hidden until SetLayout finds a help file for the content shown.
    lblHelp = AddBarButton(QStringLiteral("[i]"), Text("infobutton"));
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    lblHelp->hide();
    connect(lblHelp, &BarButton::clicked, this, &frmInformation::OpenHelp);

    SetBarToolTip(Text("captionbar"));
    SetGripToolTip(Text("sizebutton"));
    txtGraphDescription->setToolTip(Text("graphdescription"));

    RowAt(0);
    layout_.Geometry = geometry();
}

frmInformation::~frmInformation() {
    // With rebuilding_ set, the event filter ignores the field and description events that arrive
    // while the children are torn down, instead of taking them as edits.
    rebuilding_ = true;
    for (Row& row : rows_) {
        row.Field->removeEventFilter(this);
    }
    txtGraphDescription->removeEventFilter(this);
}

QString frmInformation::Text(const char* key) const {
    return Q(services_.Languages.Text(key));
}

QString frmInformation::RowCaption(int i) const {
    // at() throws for an index past the rows.
    const Row& row = rows_.at(static_cast<std::size_t>(i));
    return Q(ParameterCaption(row.Type, row.Name));
}

std::string frmInformation::ObjectNameOf(const PanelItem& item) const {
    // A panel item names its object through the object when it has one, otherwise through its
    // text.
    if (item.Object != nullptr) {
        return item.Object->ObjectName;
    }
    return item.Text;
}

void frmInformation::UpdateContent(const std::string& source, const std::string& action,
                                   const PanelItem& item) {
    // A value typed but not taken over yet belongs to what is on view now.
    if (QWidget* focused = QApplication::focusWidget()) {
        // This runs before currentAction_ and currentSource_ change, because TakeOver and
        // SaveGraphDescription decide where to write from those fields, which still describe the
        // content on view.
        const int i = RowIndexOf(focused);
        if (i >= 0) {
            TakeOver(i);
        }
        if (focused == txtGraphDescription) {
            SaveGraphDescription();
        }
    }

    currentAction_ = action;
    currentSource_ = source;
    RemoveRows();
    helpFile_.clear();
    if (services_.WorkplaceWindow != nullptr) {
        services_.WorkplaceWindow->SetOrganizeVisible(false);
    }
    // One row by default; the filter branches set the real count, and an unknown catalogue entry
    // sets 0, so that SetLayout reserves no height for rows.
    paramCount_ = 1;
    currentFilter_ = nullptr;
    currentFilterKey_.clear();
    lblParaMessage->clear();
    lblDefaults->clear();

    const bool fromWorkplace = source == "workplace";
    if (action == "Start") {
        txtInformation->setPlainText(Text("Start"));
        currentTitle_ = "Tovalis";
    } else if (action == "Information") {
        // A language key (a category's name) gives its text under its own title; what the
        // workplace says it did is no key and is shown as it is.
        const bool isKey = !fromWorkplace || services_.Languages.Strings().Exists(item.Text);
        txtInformation->setPlainText(isKey ? Text(item.Text.c_str()) : Q(item.Text));
        currentTitle_ = isKey ? item.Text : "Tovalis";
    } else if (action == "error") {
        // Language keys give their text; a message that is no key is shown as it is.
        const bool isKey = services_.Languages.Strings().Exists(item.Text);
        txtInformation->setPlainText(isKey ? Text(item.Text.c_str()) : Q(item.Text));
        currentTitle_ = "Tovalis";
    } else if (action == "Script") {
        std::string script;
        if (services_.Workplace != nullptr) {
            script = services_.Workplace->CollectLines(services_.Workplace->OutputFilter(), {});
        }
        QString text = Q(script);
        // Windows line ends become single line breaks in the text box.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        txtScript->setPlainText(text);
        currentTitle_ = "Script";
    } else if (action == "graph") {
        const std::string name = ObjectNameOf(item);
        clsObject* entry = nullptr;
        if (auto* found = services_.ManDefs.Objects().TryItem(name)) {
            entry = found->get();
        }
        // An object missing from the catalogue shows an empty description under the item's own
        // name. The shown text is kept so that SaveGraphDescription writes only when the user
        // changed it.
        shownGraphDescription_ = entry != nullptr ? entry->Description : std::string();
        txtGraphDescription->setPlainText(Q(shownGraphDescription_));
        currentTitle_ = entry != nullptr ? entry->ObjectName : name;
    } else if ((action == "filter" || action == "userfunction") && fromWorkplace &&
               item.Filter != nullptr) {
        clsFilter& filter = *item.Filter;
        if (services_.WorkplaceWindow != nullptr) {
            services_.WorkplaceWindow->SetOrganizeVisible(true);
        }
        // The pointer and its key are both kept, so that a later edit can check through LiveFilter
        // that this filter is still the one on the workplace.
        currentFilter_ = &filter;
        currentFilterKey_ = FilterKey(filter);
        if (auto* entry = services_.ManDefs.Objects().TryItem(filter.ObjectName)) {
            helpFile_ = services_.Languages.GetHelpFile(**entry);
        }
        txtDescription->setPlainText(filter.Description.empty()
                                         ? QStringLiteral("No description available.")
                                         : Q(filter.Description));
        currentTitle_ = filter.ObjectName;
        RowsFromFilter(filter);
    } else if ((action == "filter" || action == "userfunction") && source == "xml") {
        const std::string name = ObjectNameOf(item);
        currentTitle_ = name;
        if (auto* found = services_.ManDefs.Objects().TryItem(name)) {
            const clsObject& entry = **found;
            helpFile_ = services_.Languages.GetHelpFile(entry);
            txtDescription->setPlainText(entry.Description.empty()
                                             ? QStringLiteral("No description available.")
                                             : Q(entry.Description));
            // Builds the rows from the catalogue entry's parameter definitions rather than from a
            // placed filter.
            RowsFromCatalogue(name);
            // The same rows as for a filter on the workplace, but what is set here changes
            // the catalogue: say so.
            lblDefaults->setText(
                Q("Defaults of the catalogue entry '" + name +
                  "': a value set here is stored in the definitions and given to every " + name +
                  " placed from now on; filters already on the workplace keep theirs."));
        } else {
            txtDescription->setPlainText(QStringLiteral("No description available."));
            // An unknown catalogue entry gets no rows and no help.
            paramCount_ = 0;
        }
    }

    SetCaption(Q(currentTitle_), QPoint(4, 2));
    SetLayout(action);
}

void frmInformation::SetLayout(const std::string& action) {
    // Both paths start here: "Resize" only applies the geometry the last full layout stored, while
    // any other action measures it first.
    lblHelp->setVisible(!helpFile_.empty());
    if (action == "Resize") {
        setGeometry(layout_.Geometry);
        LayoutContent();
        return;
    }
    // A panel the user rolled up stays rolled up; the new content waits for it to be rolled
    // down, at the height it needs.
    const bool rolledUp = RolledUp();
    // The panel is rolled down while it is measured and placed, then rolled up again at the end,
    // so its unrolled height becomes the height just computed.
    if (rolledUp) {
        RollUpOrDown();
    }

    const int bar = BarHeight();
    int left = x();
    int width = this->width();
    int height = this->height();
    QFont infoFont = GeneralFont();
    if (action == "Start") {
        // The placement's width: the 150 pixels of old leave parameter captions cut in the
        // desktop's fonts, and the user's own width is the better guess.
        const WindowPlacement stored = StoredPlacement();
        // A stored width is used only when it is positive; with no placement, or a width of 0, the
        // panel starts 150 pixels wide.
        width =
            stored.Geometry && stored.Geometry->Width > 0 ? stored.Geometry->Width : kStartWidth;
        // The stored left edge is used only until the first layout sets HasLeft; after that the
        // panel keeps its current left edge.
        if (!layout_.HasLeft && stored.Geometry) {
            left = stored.Geometry->Left;
        }
        QPalette palette = txtInformation->palette();
        palette.setColor(QPalette::Text, kTextColor);
        txtInformation->setPalette(palette);
        txtInformation->setFont(infoFont);
        // The box is measured at the width it will be given: with a bar of 20, a width of 150 and
        // a box 34 high, the panel is 20 + 34 + 4 = 58 pixels.
        height = bar + BoxHeight(txtInformation, width - 6) + 4;
    } else if (action == "Information" || action == "error") {
        const bool error = action == "error";
        infoFont.setBold(error);
        txtInformation->setFont(infoFont);
        QPalette palette = txtInformation->palette();
        // An error is shown bold and red; information goes back to normal weight in the panel's
        // text colour.
        palette.setColor(QPalette::Text, error ? QColor(255, 0, 0) : kTextColor);
        txtInformation->setPalette(palette);
        height = bar + BoxHeight(txtInformation, width - 6) + 4;
    } else if (action == "graph") {
        const int labelWidth = lblGraphDescription->sizeHint().width();
        height = bar + BoxHeight(txtGraphDescription, width - labelWidth - 9) + 6;
    } else if (action == "Script") {
        if (services_.WorkplaceWindow != nullptr) {
            services_.WorkplaceWindow->SetOrganizeVisible(true);
        }
        height = BoxHeight(txtScript, width - 4) + bar + 6;
    } else if (action == "filter" || action == "userfunction") {
        // With RowHeight 19 and three parameters the rows take 21 × 3 + 2 = 65 pixels. ParamBlock
        // is kept because LayoutContent stacks the note, message and description from there
        // downward.
        LayoutRows(width);
        const int d = BoxHeight(txtDescription, width - 6);
        const int p = (RowHeight() + 2) * paramCount_ + 2;
        height = d + p + ExtraBlockHeight(width) + bar + 6;
        layout_.ParamBlock = p;
        layout_.Description = d;
    }

    // The bottom edge stays; a panel taller than the screen above it scrolls instead.
    const int bottom = y() + this->height();
    // The clamp's upper bound is raised to minimumHeight so it never falls below the lower bound.
    // With the bottom at 900 and the screen's usable area starting at 0, a wanted height of 1200
    // becomes 900 and the top becomes 0.
    height =
        std::clamp(height, minimumHeight(), std::max(minimumHeight(), AvailableHeight(bottom)));
    const int top = bottom - height;

    layout_.Geometry = QRect(left, top, width, height);
    layout_.HasLeft = true;
    ShowByTag(action);
    // The second pass applies the geometry just stored and lays the shown controls out inside it.
    SetLayout("Resize");
    if (rolledUp) {
        RollUpOrDown();
    }
}

// Reads the "frmInformationXYWH" value of section "App", which ToolWindow writes; any settings
// error counts as no placement. The shared settings object is left on section "App".
WindowPlacement frmInformation::StoredPlacement() const {
    try {
        settings_.SetSectionName("App");
        return ParsePlacement(settings_.GetString("frmInformationXYWH"));
    } catch (const Error&) {
        return {};
    }
}

int frmInformation::AvailableHeight(int bottom) const {
    const QScreen* where = screen();
    if (where == nullptr) {
        // Without a screen the bottom coordinate itself is the room, measured from y 0.
        return bottom;
    }
    // The room between the screen's usable top and the panel's bottom edge, which SetLayout keeps
    // in place.
    return bottom - where->availableGeometry().top();
}

void frmInformation::ShowByTag(const std::string& action) {
    const QString mode = Q(Lower(action));
    // An empty action matches no tag, so every control is hidden.
    auto shown = [&](const QWidget* control) {
        const QString tag = control->property("tag").toString().toLower();
        return !mode.isEmpty() && tag.contains(mode);
    };
    for (QWidget* control :
         {static_cast<QWidget*>(txtInformation), static_cast<QWidget*>(txtScript),
          static_cast<QWidget*>(txtDescription), static_cast<QWidget*>(lblGraphDescription),
          static_cast<QWidget*>(txtGraphDescription), static_cast<QWidget*>(cmdUserFuncPicture)}) {
        control->setVisible(shown(control));
    }
    // Rows show only when filled: a filter without parameters shows none.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Rows past filledRows_ stay hidden, even though the first row always exists.
        const bool filled = static_cast<int>(i) < filledRows_;
        rows_[i].Label->setVisible(filled && shown(rows_[i].Label));
        rows_[i].Field->setVisible(filled && shown(rows_[i].Field));
    }
    // The note and the message belong to the parameter rows: they show only when the rows' tag
    // matches and they hold text.
    lblParaMessage->setVisible(shown(rows_[0].Field) && !lblParaMessage->text().isEmpty());
    lblDefaults->setVisible(shown(rows_[0].Field) && !lblDefaults->text().isEmpty());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].Browse != nullptr) {
            // Called after the fields have been shown or hidden, so each browse button follows its
            // field.
            rows_[i].Browse->setVisible(rows_[i].Field->isVisible());
        }
    }
}

// Has to add up to the same blocks, in the same way, as LayoutContent stacks them between the rows
// and the description: each block's height plus a 2-pixel gap, or the description would be cut off
// or leave a gap.
int frmInformation::ExtraBlockHeight(int width) const {
    int extra = 0;
    if (!lblDefaults->text().isEmpty()) {
        extra += lblDefaults->heightForWidth(width - 6) + 2;
    }
    if (!lblParaMessage->text().isEmpty()) {
        extra += lblParaMessage->heightForWidth(width - 6) + 2;
    }
    if (currentAction_ == "userfunction") {
        extra += cmdUserFuncPicture->sizeHint().height() + 2;
    }
    return extra;
}

void frmInformation::LayoutContent() {
    // Positions are relative to the area inside the border; place() clamps sizes at 0 so a panel
    // smaller than its margins does not give negative sizes.
    const QPoint o = ClientRect().topLeft();
    const int w = width();
    const int h = height();
    const int bar = BarHeight();
    auto place = [&](QWidget* control, int left, int top, int width, int height) {
        control->setGeometry(o.x() + left, o.y() + top, std::max(0, width), std::max(0, height));
    };
    const std::string& action = currentAction_;
    if (action == "Information" || action == "error" || action == "Start") {
        place(txtInformation, 2, 2, w - 6, h - bar - 6);
    }
    if (action == "Script" || action == "Start") {
        place(txtScript, 2, 2, w - 4, h - bar - (action == "Start" ? 4 : 6));
    }
    if (action == "graph" || action == "Start") {
        const int labelWidth = lblGraphDescription->sizeHint().width();
        const int boxWidth = w - labelWidth - 9;
        place(lblGraphDescription, 2, 3, labelWidth, lblGraphDescription->sizeHint().height());
        place(txtGraphDescription, labelWidth + 5, 2, boxWidth,
              std::min(BoxHeight(txtGraphDescription, boxWidth), h - bar - 6));
    }
    if (action == "filter" || action == "userfunction") {
        LayoutRows(w);
        int top = layout_.ParamBlock;
        if (!lblDefaults->text().isEmpty()) {
            const int noteHeight = lblDefaults->heightForWidth(w - 6);
            place(lblDefaults, 3, top, w - 7, noteHeight);
            top += noteHeight + 2;
        }
        if (!lblParaMessage->text().isEmpty()) {
            const int messageHeight = lblParaMessage->heightForWidth(w - 6);
            place(lblParaMessage, 3, top, w - 7, messageHeight);
            top += messageHeight + 2;
        }
        if (action == "userfunction") {
            const QSize button = cmdUserFuncPicture->sizeHint();
            place(cmdUserFuncPicture, 2, top, button.width(), button.height());
            top += button.height() + 2;
        }
        // The description fills what is left above the bar, after the rows and the blocks stacked
        // below them.
        place(txtDescription, 2, top, w - 6, h - top - bar - 6);
    }
}

// --- Parameter rows ---

int frmInformation::RowHeight() const {
    // At least 19 pixels, or the general font's line height plus 5 when that is larger.
    return std::max(19, QFontMetrics(GeneralFont()).height() + 5);
}

frmInformation::Row& frmInformation::RowAt(int i) {
    // Grows rows_ up to index i, creating each missing row's caption and field hidden and tagged
    // for the parameter actions; earlier rows are left untouched.
    while (static_cast<int>(rows_.size()) <= i) {
        const int n = static_cast<int>(rows_.size());
        Row row;
        row.Label = new QLabel(this);
        row.Label->setObjectName(QStringLiteral("lblParaType%1").arg(n));
        row.Label->setProperty("tag", QStringLiteral("object filter userfunction"));
        row.Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.Label->setFont(GeneralFont());
        QPalette labelPalette = row.Label->palette();
        labelPalette.setColor(QPalette::WindowText, kTextColor);
        row.Label->setPalette(labelPalette);
        row.Label->hide();

        row.Field = new QLineEdit(this);
        row.Field->setObjectName(QStringLiteral("txtParaValue%1").arg(n));
        row.Field->setProperty("tag", QStringLiteral("object filter  userfunction"));
        row.Field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.Field->setFont(GeneralFont());
        row.Field->setFrame(false);
        // Every button drags a value; no menu gets in the way.
        row.Field->setContextMenuPolicy(Qt::NoContextMenu);
        row.Field->setStyleSheet(
            QStringLiteral("QLineEdit { background-color: rgb(240, 247, 249); color: black;"
                           " border: 1px solid rgb(122, 150, 172); padding: 0px 3px; }"
                           " QLineEdit:read-only { background-color: rgb(214, 226, 233);"
                           " color: rgb(60, 80, 100); }"
                           " QLineEdit:focus { border: 1px solid rgb(0, 78, 128); }"));
        // The panel filters every field's events; FieldEvent handles the dragging, keys and focus
        // changes.
        row.Field->installEventFilter(this);
        row.Field->hide();
        rows_.push_back(row);
    }
    return rows_[static_cast<std::size_t>(i)];
}

void frmInformation::RemoveRows() {
    // Every row but the first is deleted, and the first is emptied and hidden, so rows_ keeps one
    // row. rebuilding_ keeps the focus loss caused by clearFocus and the deletions from being
    // taken as an edit.
    rebuilding_ = true;
    while (rows_.size() > 1) {
        Row row = rows_.back();
        rows_.pop_back();
        row.Field->removeEventFilter(this);
        if (row.Field->hasFocus()) {
            row.Field->clearFocus();
        }
        delete row.Field;
        delete row.Label;
        delete row.Browse;
    }
    Row& first = rows_.front();
    first.Label->hide();
    first.Field->hide();
    first.Type.clear();
    first.Name.clear();
    first.Stored.clear();
    delete first.Browse;
    first.Browse = nullptr;
    filledRows_ = 0;
    pressedIndex_ = -1;
    // The parameters parsed for the last catalogue entry are dropped; the rows keep their own
    // copies of type, name and value.
    catalogueParams_.clear();
    rebuilding_ = false;
}

void frmInformation::FillRow(int i, const clsParameter& parameter) {
    Row& row = RowAt(i);
    row.Type = parameter.ParamType;
    row.Name = parameter.ParamName;
    // Stored holds the last value known to be set; TakeOver compares with it, and the undo keys go
    // to the workplace only while the field still equals it.
    row.Stored = parameter.Value;
    row.Label->setText(Q(ParameterCaption(row.Type, row.Name)));
    row.Label->setToolTip(Q(ParameterCaption(row.Type, row.Name)));
    row.Field->setText(Q(parameter.Value));
    row.Field->setCursorPosition(0);
    row.Field->setToolTip(Q(parameter.Description));
    row.Description = parameter.Description;
    row.Min = parameter.Min;
    row.Max = parameter.Max;
    // A clip is fed by a link on the workplace; typing there would be ignored.
    row.Field->setReadOnly(row.Type == "clip");
    // Each file row gets a fresh browse button; RemoveRows has already deleted any button the row
    // had.
    if (NamesAFile(row.Type, row.Name)) {
        row.Browse = new QToolButton(this);
        row.Browse->setObjectName(QStringLiteral("cmdBrowse%1").arg(i));
        row.Browse->setText(QStringLiteral("..."));
        row.Browse->setToolTip(QStringLiteral("Choose the file"));
        row.Browse->setFocusPolicy(Qt::NoFocus);
        row.Browse->setAutoRaise(false);
        // The lambda keeps the index, not the row; BrowseInto checks it against filledRows_
        // because the rows may have been refilled since.
        connect(row.Browse, &QToolButton::clicked, this, [this, i] { BrowseInto(i); });
        RefreshFileToolTip(i);
    }
    // Rows are filled in order from 0, so filledRows_ ends as the number of rows filled.
    filledRows_ = i + 1;
}

void frmInformation::RefreshFileToolTip(int i) {
    Row& row = rows_[static_cast<std::size_t>(i)];
    if (row.Browse == nullptr) {
        return;
    }
    // The field shows only the end of a long path; the tooltip has all of it.
    const QString path = row.Field->text();
    QString tip = Q(row.Description);
    if (!path.isEmpty()) {
        const QString name = QFileInfo(path).fileName();
        tip +=
            (tip.isEmpty() ? QString() : QStringLiteral("\n")) + name + QStringLiteral("\n") + path;
    }
    row.Field->setToolTip(tip);
}

void frmInformation::BrowseInto(int i) {
    if (i >= filledRows_) {
        return;
    }
    Row& row = rows_[static_cast<std::size_t>(i)];
    const std::string current = S(row.Field->text());
    std::optional<std::string> chosen;
    // A chooser given through the services takes the current value; otherwise Qt's open dialog
    // starts in that value's folder.
    if (services_.PickFile) {
        chosen = services_.PickFile(this, current);
    } else {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Choose the file for %1").arg(Q(row.Name)),
            current.empty() ? QString() : QFileInfo(Q(current)).absolutePath());
        if (!file.isEmpty()) {
            chosen = S(file);
        }
    }
    // The index is checked again because the content may have changed while the chooser was open;
    // the chosen file is committed at once through TakeOver.
    if (!chosen || i >= filledRows_) {
        return;
    }
    rows_[static_cast<std::size_t>(i)].Field->setText(Q(*chosen));
    TakeOver(i);
}

void frmInformation::RowsFromFilter(clsFilter& filter) {
    int n = 0;
    // Every parameter gets a row, clip parameters included; FillRow makes those read-only.
    for (const clsParameter* parameter : filter.ParamList()) {
        FillRow(n++, *parameter);
    }
    paramCount_ = n;
}

void frmInformation::RowsFromCatalogue(const std::string& objectName) {
    // Item is called only after UpdateContent found the entry with TryItem.
    const clsObject& entry = *services_.ManDefs.Objects().Item(objectName);
    std::vector<std::string> names;
    for (pugi::xml_node node : entry.xmlParamNodes) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        auto parameter = std::make_unique<clsParameter>();
        for (pugi::xml_attribute a : node.attributes()) {
            try {
                // Each XML attribute is handed to the parameter as a property of the same name.
                parameter->SetProperty(a.name(), a.value());
            } catch (const Error&) {
                // An unreadable flag does not keep the row from showing.
            }
        }
        // Keyed by name: a second parameter of the same name is left out.
        const std::string key = Lower(parameter->ParamName);
        if (std::find(names.begin(), names.end(), key) != names.end()) {
            continue;
        }
        names.push_back(key);
        catalogueParams_.push_back(std::move(parameter));
    }
    int n = 0;
    for (const auto& parameter : catalogueParams_) {
        // Clip parameters get no row, and paramCount_ counts only the rows made.
        if (Lower(parameter->ParamType) == "clip") {
            continue;
        }
        FillRow(n++, *parameter);
    }
    paramCount_ = n;
}

void frmInformation::LayoutRows(int width) {
    const QPoint o = ClientRect().topLeft();
    const int height = RowHeight();
    // Captions take 60 % of the width and fields 40 % less 6: at width 200 the caption is 120
    // wide, the field starts at 122 and is 74 wide. Row i starts at 2 + i × (RowHeight + 2), the
    // same spacing SetLayout reserves.
    const int labelWidth = width * 6 / 10;
    const int fieldLeft = labelWidth + 2;
    const int fieldWidth = std::max(0, width * 4 / 10 - 6);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const int top = 2 + static_cast<int>(i) * (height + 2);
        Row& row = rows_[i];
        row.Label->setGeometry(o.x(), o.y() + top, labelWidth, height);
        const QString caption = Q(ParameterCaption(row.Type, row.Name));
        row.Label->setText(
            row.Label->fontMetrics().elidedText(caption, Qt::ElideMiddle, labelWidth - 2));
        if (row.Browse != nullptr) {
            // At RowHeight 19 the button is 23 wide at the field's right end, and a 74-pixel field
            // shrinks to 50.
            const int button = height + 4;
            row.Field->setGeometry(o.x() + fieldLeft, o.y() + top,
                                   std::max(0, fieldWidth - button - 1), height);
            row.Browse->setGeometry(o.x() + fieldLeft + fieldWidth - button, o.y() + top, button,
                                    height);
        } else {
            row.Field->setGeometry(o.x() + fieldLeft, o.y() + top, fieldWidth, height);
        }
    }
}

int frmInformation::RowIndexOf(QObject* watched) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].Field == watched) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool frmInformation::eventFilter(QObject* watched, QEvent* event) {
    // While rows are rebuilt, events for fields and the description pass on untouched and do not
    // reach ToolWindow's filter either.
    if (!rebuilding_) {
        const int i = RowIndexOf(watched);
        if (i >= 0) {
            return FieldEvent(i, event);
        }
        if (watched == txtGraphDescription) {
            if (event->type() == QEvent::FocusOut) {
                // The description is saved when the box loses the keyboard; the event still goes
                // on to the box.
                SaveGraphDescription();
            }
            return false;
        }
    } else if (RowIndexOf(watched) >= 0 || watched == txtGraphDescription) {
        return false;
    }
    return ToolWindow::eventFilter(watched, event);
}

bool frmInformation::FieldEvent(int i, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The pressed row is remembered so that a drag changes only the field it started in.
        pressedIndex_ = i;
        return false;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (pressedIndex_ == i && mouse->buttons() != Qt::NoButton) {
            // The position is relative to the field under the pointer, converted from pixels to
            // twips before DragValueText derives a value from it.
            DragToSet(i, mouse->position().toPoint(), mouse->buttons());
            // The drag writes the value; it does not select text.
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        pressedIndex_ = -1;
        return false;
    case QEvent::MouseButtonDblClick:
        if (Lower(rows_[static_cast<std::size_t>(i)].Name) == "color") {
            // A double click in a row named "color" opens the colour chooser instead of selecting
            // text.
            PickColorInto(i);
            return true;
        }
        return false;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const Row& row = rows_[static_cast<std::size_t>(i)];
        // Only an unchanged field sends Ctrl+Z/Ctrl+Y to the workplace's undo; once the text
        // differs from the stored value the field handles the keys itself.
        if (S(row.Field->text()) == row.Stored && UndoRedoKey(*key)) {
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            StepFromField(i);
            return true;
        }
        if (services_.WorkplaceWindow != nullptr) {
            // Any other key's code is passed to the workplace window as a message, and the key
            // still reaches the field.
            services_.WorkplaceWindow->ShowMessage(std::to_string(key->key()));
        }
        return false;
    }
    case QEvent::FocusOut:
        // Losing the keyboard commits the typed value; the event still goes on to the field.
        TakeOver(i);
        return false;
    default:
        return false;
    }
}

bool frmInformation::UndoRedoKey(const QKeyEvent& key) {
    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo; the argument given to UndoRedo is true for
    // redo. Without an UndoRedo service nothing is consumed.
    if (!services_.UndoRedo || !key.modifiers().testFlag(Qt::ControlModifier)) {
        return false;
    }
    if (key.key() == Qt::Key_Z) {
        services_.UndoRedo(key.modifiers().testFlag(Qt::ShiftModifier));
        return true;
    }
    if (key.key() == Qt::Key_Y) {
        services_.UndoRedo(true);
        return true;
    }
    return false;
}

void frmInformation::keyPressEvent(QKeyEvent* event) {
    // The same keys work while the panel itself has the keyboard.
    if (UndoRedoKey(*event)) {
        event->accept();
        return;
    }
    ToolWindow::keyPressEvent(event);
}

void frmInformation::DragToSet(int i, QPoint offset, Qt::MouseButtons buttons) {
    if (i >= filledRows_) {
        return;
    }
    Row& row = rows_[static_cast<std::size_t>(i)];
    // Read-only rows, such as clip rows, take no dragged value.
    if (row.Field->isReadOnly()) {
        return;
    }
    // Only the left or the right button alone maps to its own kind of drag; any other button or
    // combination counts as the middle button.
    DragButton button = DragButton::Middle;
    if (buttons == Qt::LeftButton) {
        button = DragButton::Left;
    } else if (buttons == Qt::RightButton) {
        button = DragButton::Right;
    }
    const std::string name = row.Name;
    // The list of offered values is fetched only when DragValueText asks for it; a lookup error
    // gives an empty list.
    auto list = [this, &name]() -> std::string {
        try {
            return services_.ManDefs.GetParamlist(currentTitle_, name);
        } catch (const Error&) {
            // A parameter without offered values, or an object the catalogue lacks.
            return {};
        }
    };
    const auto text =
        DragValueText(row.Type, row.Name, offset.x() * kTwipsPerPixel, offset.y() * kTwipsPerPixel,
                      button, S(row.Field->text()), list);
    if (text) {
        // The field shows the dragged value; it is committed only on focus loss, through TakeOver.
        row.Field->setText(Q(*text));
    }
}

void frmInformation::PickColorInto(int i) {
    // A colour service given through the services takes the place of the built-in chooser.
    const auto chosen = services_.PickColor ? services_.PickColor(this) : PickColorText(this);
    // A cancelled chooser leaves the text as it was.
    if (chosen && i < static_cast<int>(rows_.size())) {
        rows_[static_cast<std::size_t>(i)].Field->setText(Q(*chosen));
    }
}

void frmInformation::StepFromField(int i) {
    if (paramCount_ <= 0) {
        return;
    }
    // Enter moves on and wraps: with three rows, Enter in row 2 goes to row 0.
    const int next = i + 1 >= paramCount_ ? 0 : i + 1;
    QLineEdit* target = rows_.at(static_cast<std::size_t>(next)).Field;
    target->setFocus(Qt::TabFocusReason);
    target->selectAll();
}

void frmInformation::TakeOver(int i) {
    // Only parameter rows of a filter or user function are committed; any other content writes
    // nothing.
    if (i >= filledRows_ || (currentAction_ != "filter" && currentAction_ != "userfunction")) {
        return;
    }
    Row& row = rows_[static_cast<std::size_t>(i)];
    const std::string value = S(row.Field->text());
    // What was typed stays in the field beside the message, for the user to correct.
    auto refuse = [&](const std::string& message) {
        QString text = Q(message);
        if (!text.endsWith(QLatin1Char('.'))) {
            text += QLatin1Char('.');
        }
        ShowValueMessage(text + QStringLiteral(" The old value is kept."));
    };

    if (currentSource_ == "xml") {
        // Catalogue defaults are written only when changed, checked first, and Stored follows only
        // a successful save.
        if (value == row.Stored) {
            return;
        }
        const std::string problem = CheckParameterValue(currentTitle_, row.Name, row.Type, value);
        if (!problem.empty()) {
            refuse(problem);
            return;
        }
        try {
            services_.ManDefs.SaveObjectParamValue(currentTitle_, row.Name, value);
        } catch (const Error& error) {
            refuse(currentTitle_ + ": " + row.Name + " not saved: " + error.what());
            return;
        }
        row.Stored = value;
        RefreshFileToolTip(i);
        ShowValueMessage(
            Sentence(RangeWarning(currentTitle_, row.Name, row.Type, value, row.Min, row.Max)));
        return;
    }

    // Only workplace filters are set from here, and never their clip rows.
    if (currentSource_ != "workplace" || row.Type == "clip") {
        return;
    }
    clsFilter* filter = LiveFilter();
    if (filter == nullptr) {
        return;
    }
    // The parameter is looked up by name on the live filter; a filter or parameter that has gone
    // leaves the field as it is.
    auto* slot = filter->Params().TryItem(row.Name);
    if (slot == nullptr) {
        return;
    }
    clsParameter& parameter = **slot;
    // Stored is refreshed from the filter before the check, so it matches the live value even when
    // the value is refused.
    row.Stored = parameter.Value;
    const std::string problem = CheckParameterValue(filter->ObjectName, row.Name, row.Type, value);
    if (!problem.empty()) {
        refuse(problem);
        return;
    }
    try {
        // A SetParameterValue service does the write when given; otherwise the value is set
        // directly and the filter's control tooltip is rebuilt from its code line.
        if (services_.SetParameterValue) {
            services_.SetParameterValue(*filter, row.Name, value);
        } else {
            parameter.Value = value;
            filter->Control().SetToolTipText(filter->CodeLine());
        }
    } catch (const Error& error) {
        // Nothing may leave a focus change; the graph keeps what it had.
        refuse(filter->ObjectName + ": " + row.Name + " not set: " + error.what());
        return;
    }
    row.Stored = parameter.Value;
    RefreshFileToolTip(i);
    // Taken all the same: the definition's bounds are advice, AviSynth decides.
    ShowValueMessage(Sentence(
        RangeWarning(filter->ObjectName, row.Name, row.Type, value, parameter.Min, parameter.Max)));
}

void frmInformation::ShowValueMessage(const QString& text) {
    // An unchanged message costs no relayout; a new one calls SetLayout, because the message's
    // height is part of the panel's height.
    if (lblParaMessage->text() == text) {
        return;
    }
    lblParaMessage->setText(text);
    SetLayout(currentAction_);
}

clsFilter* frmInformation::LiveFilter() const {
    if (currentFilter_ == nullptr || services_.Workplace == nullptr) {
        // Without a workplace to check against, the shown filter is returned unchecked.
        return currentFilter_;
    }
    // The filter may have gone since it was shown; only the one still under its key counts.
    auto* slot = services_.Workplace->Filters().TryItem(currentFilterKey_);
    // Returns the filter only if the same object is still kept under its key.
    return slot != nullptr && slot->get() == currentFilter_ ? currentFilter_ : nullptr;
}

// --- Graph description and help ---

void frmInformation::SaveGraphDescription() {
    // Writes only in graph mode and only a changed text; after a save the saved text becomes the
    // shown one, so later focus losses write nothing.
    if (currentAction_ != "graph") {
        return;
    }
    const std::string text = S(txtGraphDescription->toPlainText());
    if (text == shownGraphDescription_) {
        return;
    }
    try {
        services_.ManDefs.SaveGraphDescription(currentTitle_, text);
        shownGraphDescription_ = text;
    } catch (const Error& error) {
        const std::string message =
            "The description of '" + currentTitle_ + "' was not saved: " + error.what();
        // Not from inside the focus change that called here.
        QMetaObject::invokeMethod(
            this, [this, message] { UpdateContent({}, "error", PanelItem::Key(message)); },
            Qt::QueuedConnection);
    }
}

void frmInformation::OpenHelp() {
    if (helpFile_.empty()) {
        return;
    }
    // A help opener given through the services opens the file; otherwise the desktop opens it with
    // its default program.
    if (services_.HelpOpener != nullptr) {
        services_.HelpOpener->OpenFile(helpFile_);
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(Q(helpFile_)));
    }
}

} // namespace tov
