// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmImporterReleve.h"
#include "montants.h"

#include "apprentissage.h"
#include "avancement.h"
#include "echange.h"
#include "regles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kesmar {

using releves::Format;
using releves::OrdreDate;

namespace {

// Follows the French rule, in which the plural starts above one: 0 gives "0 ligne", 1 gives "1
// ligne", 2 gives "2 lignes". Callers pass both finished forms because the adjective agrees as
// well.
QString pluriel(qsizetype n, const QString &un, const QString &plusieurs) {
    return QStringLiteral("%1 %2").arg(n).arg(n > 1 ? plusieurs : un);
}

// Les formats de date proposés, et l'ordre qu'ils veulent dire.
struct FormatDate {
    QString nom;
    // This is the part that goes back to the reader through reglagesMontres; nom is just the text
    // shown in cboFormatDate.
    OrdreDate ordre;
};
// Row numbers matter here: formatPour returns them as literals, and reglagesMontres indexes this
// table with the row selected in cboFormatDate. Moving or inserting a row means changing
// formatPour too. Three rows share JourMoisAnnee, so switching between them changes what is shown
// but not the order handed to the reader.
const FormatDate kFormatsDate[] = {
    {QStringLiteral("AAAA-MM-JJ"), OrdreDate::AnneeMoisJour}, {QStringLiteral("JJ/MM/AAAA"), OrdreDate::JourMoisAnnee},
    {QStringLiteral("JJ/MM/AA"), OrdreDate::JourMoisAnnee},   {QStringLiteral("JJ.MM.AAAA"), OrdreDate::JourMoisAnnee},
    {QStringLiteral("MM/JJ/AAAA"), OrdreDate::MoisJourAnnee},
};

// Le format qui ressemble le plus à la date d'exemple, pour un ordre donné.
int formatPour(OrdreDate ordre, const QString &exemple) {
    // The result is a row of kFormatsDate, also used as the row of cboFormatDate. An unknown order
    // gives -1, which leaves the combo box without a selection, so the user sees that the choice
    // is still open.
    if (ordre == OrdreDate::Inconnu) return -1;
    if (ordre == OrdreDate::AnneeMoisJour) return 0;
    if (ordre == OrdreDate::MoisJourAnnee) return 4;
    // Only the day-first order reaches this point, and the example decides between its three
    // spellings. "03.04.2024" contains a dot and gives row 3; "03/04/24" splits into 03, 04, 24
    // and its two-digit third part gives row 2; "03/04/2024" gives row 1, as does a missing or
    // incomplete example.
    if (exemple.contains(u'.')) return 3;
    const QStringList parties = exemple.trimmed().split(QRegularExpression(QStringLiteral("[^0-9]+")), Qt::SkipEmptyParts);
    if (parties.size() >= 3 && parties[2].size() == 2) return 2;
    return 1;
}

// Used for both the État cell and its tooltip, so the two always say the same thing. The refused
// case leaves the switch and reaches the final return, which gives every path a result.
QString texteEtat(const ApercuOperation &a) {
    switch (a.statut) {
    case StatutReleve::Nouvelle:
        return a.virementAvec == 0 ? QStringLiteral("Nouvelle")
                                   : QStringLiteral("Nouvelle — virement avec « %1 » ?").arg(a.compteVirement);
    case StatutReleve::DejaPresente:
        return a.detailsTrouves.isEmpty() ? QStringLiteral("Déjà présente : %1").arg(a.dateTrouvee)
                                          : QStringLiteral("Déjà présente : %1, « %2 »").arg(a.dateTrouvee, a.detailsTrouves);
    case StatutReleve::Refusee: break;
    }
    return QStringLiteral("Refusée : ") + a.raison;
}

// Takes a fraction and rounds it to a whole percentage: 0.876 becomes 88 %. The no-break space
// keeps the number and the sign on one line.
QString pourcent(double confiance) { return QStringLiteral("%1\u00a0%").arg(qRound(confiance * 100)); }

// La cellule « Catégorie » se change par un sélecteur : aucune, puis les catégories du registre.
class DelegueCategorie : public QStyledItemDelegate {
public:
    DelegueCategorie(const ModeleReleve &modele, QObject *parent) : QStyledItemDelegate(parent), modele_(modele) {}
    // The list is read from the model each time an editor opens. The delegate is installed before
    // ProposerCategories has supplied any categories, so a list copied at construction would stay
    // empty.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override {
        auto *c = new QComboBox(parent);
        // The blank row carries the id 0, which ModeleReleve::setData turns into "no category". It
        // must stay first, because setEditorData falls back to row 0.
        c->addItem(QStringLiteral(" "), 0);
        for (const Entree &e : modele_.categories()) c->addItem(e.nom, e.id);
        return c;
    }
    void setEditorData(QWidget *editeur, const QModelIndex &index) const override {
        auto *c = static_cast<QComboBox *>(editeur);
        // findData gives -1 when the line's category is not in the list; the maximum turns that
        // into row 0, the blank choice, rather than an editor with nothing selected.
        c->setCurrentIndex(std::max(0, c->findData(index.data(Qt::EditRole).toInt())));
    }
    void setModelData(QWidget *editeur, QAbstractItemModel *modele, const QModelIndex &index) const override {
        // Sends the id stored with the item, not its label, so two categories with the same name
        // remain distinct. Going through setData also marks the category as chosen by hand.
        modele->setData(index, static_cast<QComboBox *>(editeur)->currentData(), Qt::EditRole);
    }

private:
    // Held by reference, so the model has to outlive the delegate's use. In the window, the model
    // is a child of the dialog and the delegate a child of the table.
    const ModeleReleve &modele_;
};

}  // namespace

// ---------------------------------------------------------------- modèle

void ModeleReleve::Remplir(std::vector<releves::Ligne> lignes, std::vector<ApercuOperation> apercu) {
    // Lines, preview, ticks and categories are parallel vectors indexed by row, so all four change
    // inside one model reset. The lines come in by value, which lets comparer hand the model its
    // own lines back. montrerReleve passes an empty preview for a moment; comparer has to follow
    // before cells are read, since data() indexes the preview by row.
    beginResetModel();
    lignes_ = std::move(lignes);
    apercu_ = std::move(apercu);
    cochees_.assign(lignes_.size(), false);
    // New lines start ticked. A line already present starts unticked but can still be ticked by
    // hand, whereas a refused one cannot. The loop runs over the preview, which may be empty while
    // the lines are not.
    for (std::size_t i = 0; i < apercu_.size(); ++i) cochees_[i] = apercu_[i].statut == StatutReleve::Nouvelle;
    // Categories picked by hand are wiped here as well. A caller that wants to keep them has to
    // copy them beforehand and give them back through GarderChoix, as cboCompte_Click does.
    categoriesLignes_.assign(lignes_.size(), CategorieApercu{});
    endResetModel();
    // Sent after the reset has ended, because the connected slot, compter, reads the lines,
    // preview and ticks back from the model.
    emit cochesChangees();
}

// The table is flat: a valid parent is a cell, and cells have no children. Qt expects 0 in that
// case for both rows and columns.
int ModeleReleve::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(lignes_.size()); }
int ModeleReleve::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : NbColonnes; }

QVariant ModeleReleve::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const releves::Ligne &l = lignes_[std::size_t(index.row())];
    const ApercuOperation &a = apercu_[std::size_t(index.row())];
    // A refused line has no tick box and no category. Its Catégorie cell skips the block below and
    // ends in the default of the switch, which shows nothing.
    const bool lisible = a.statut != StatutReleve::Refusee;
    if (role == Qt::CheckStateRole && index.column() == Coche && lisible)
        return cochees_[std::size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole && (index.column() == Montant || index.column() == Numero))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && (index.column() == Etat || index.column() == Details))
        return index.column() == Etat ? texteEtat(a) : l.details;
    if (index.column() == Categorie && lisible) {
        const CategorieApercu &c = categoriesLignes_[std::size_t(index.row())];
        // True when the category was filled in from a learned proposal, neither from a rule nor by
        // hand. Such cells are in italics and give their confidence in the tooltip; once the user
        // picks a value, choisie is set and both marks disappear.
        const bool suggeree = c.id && !c.parRegle && !c.choisie;
        if (role == Qt::EditRole) return c.id ? static_cast<int>(*c.id) : 0;
        if (role == Qt::FontRole && suggeree) {
            QFont f;
            f.setItalic(true);
            return f;
        }
        if (role == Qt::ToolTipRole) {
            if (suggeree) return QStringLiteral("suggérée : %1").arg(pourcent(c.confiance));
            if (c.parRegle && !c.choisie) return QStringLiteral("donnée par une règle de catégorie");
            // An idea that was not sure enough is mentioned in the tooltip alone. The cell stays
            // blank and operations() ignores it, so it is not imported unless the user picks that
            // category.
            if (!c.id && c.idee)
                return QStringLiteral("peut-être : %1 (%2)").arg(nomCategorie(c.idee), pourcent(c.confianceIdee));
            return {};
        }
        if (role == Qt::DisplayRole) return nomCategorie(c.id);
    }
    if (role != Qt::DisplayRole) return {};
    const OperationReleve op = OperationDe(l);
    switch (index.column()) {
    // A line number of 0 or less means there is none to show, so the cell stays blank.
    case Numero: return l.numero > 0 ? QString::number(l.numero) : QString();
    case Date: return l.date;
    case Type: return l.montant == 0 ? QString() : TypeOperation(op);
    // A refused line with a zero amount shows nothing, since no amount may have been read. A
    // readable line whose amount really is zero still displays it, although its Type cell is
    // blank.
    case Montant: return l.montant == 0 && !lisible ? QString() : TexteMontant(MontantOperation(op));
    // Line breaks become spaces so that the text fits the single-line row. The tooltip gives the
    // details with their breaks intact.
    case Details: return QString(l.details).replace(u'\n', u' ');
    case Etat: return texteEtat(a);
    default: return {};
    }
}

QVariant ModeleReleve::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Coche: return QString();
    case Numero: return QStringLiteral("Ligne");
    case Date: return QStringLiteral("Date");
    case Type: return QStringLiteral("Type");
    case Montant: return QStringLiteral("Montant");
    case Details: return QStringLiteral("Détails");
    case Categorie: return QStringLiteral("Catégorie");
    case Etat: return QStringLiteral("État");
    default: return {};
    }
}

// The refusal rule for editing is kept here: refused lines can be selected but neither ticked nor
// given a category. setData consults these flags instead of testing the status again, so a change
// here also changes what it accepts.
Qt::ItemFlags ModeleReleve::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.isValid() && index.column() == Coche && apercu_[std::size_t(index.row())].statut != StatutReleve::Refusee)
        f |= Qt::ItemIsUserCheckable;
    if (index.isValid() && index.column() == Categorie && apercu_[std::size_t(index.row())].statut != StatutReleve::Refusee)
        f |= Qt::ItemIsEditable;
    return f;
}

// Empty text stands for two cases: no id at all, or an id absent from the current list.
// ProposerCategories relies on the second to discard a proposal whose category it cannot name.
QString ModeleReleve::nomCategorie(std::optional<std::int64_t> id) const {
    if (!id) return QString();
    for (const Entree &e : categories_)
        if (e.id == *id) return e.nom;
    return QString();
}

void ModeleReleve::ProposerCategories(Proposeur &proposeur, int idCompte, std::vector<Entree> categories) {
    // The list has to be replaced before the loop, because nomCategorie searches it to check each
    // proposal.
    categories_ = std::move(categories);
    for (std::size_t i = 0; i < lignes_.size(); ++i) {
        CategorieApercu c;
        if (apercu_[i].statut != StatutReleve::Refusee) {
            const OperationReleve op = OperationDe(lignes_[i]);
            // The proposer receives the amount without its sign, next to the type of operation: an
            // amount of -1250 is passed as 1250.
            const Proposition p = proposeur.proposer(op.details, TypeOperation(op),
                                                     op.montant < 0 ? -op.montant : op.montant, idCompte);
            if (p.idCategorie && !nomCategorie(p.idCategorie).isEmpty()) {
                // A sure proposal fills the id and will be imported unless changed. An unsure one
                // goes to idee, which is a hint in the tooltip and nothing more. The confidence is
                // kept in a separate field for each case so that the two cannot be confused.
                if (p.sure()) {
                    c.id = p.idCategorie;
                    c.parRegle = p.parRegle;
                    c.confiance = p.confiance;
                } else {
                    c.idee = p.idCategorie;
                    c.confianceIdee = p.confiance;
                }
            }
        }
        // Written for every row, including refused ones and those without a proposal, so nothing
        // from an earlier account lingers.
        categoriesLignes_[i] = c;
    }
    // With no lines the last row would be -1 and the range invalid, hence the test.
    if (!lignes_.empty()) emit dataChanged(index(0, Categorie), index(rowCount() - 1, Categorie));
}

void ModeleReleve::GarderChoix(const std::vector<CategorieApercu> &avant) {
    // Choices are carried over by row position, which makes sense only when both lists describe
    // the same lines. A different size means the statement has changed, and then nothing is
    // restored.
    if (avant.size() != categoriesLignes_.size()) return;
    for (std::size_t i = 0; i < avant.size(); ++i)
        if (avant[i].choisie && apercu_[i].statut != StatutReleve::Refusee) categoriesLignes_[i] = avant[i];
    if (!lignes_.empty()) emit dataChanged(index(0, Categorie), index(rowCount() - 1, Categorie));
}

std::vector<OperationReleve> ModeleReleve::operations() const {
    // The ids are attached by position, so OperationsReleve must keep the order of the lines. A
    // line without a category gets 0, the same convention as the blank row of the editor.
    std::vector<OperationReleve> ops = OperationsReleve(lignes_);
    for (std::size_t i = 0; i < ops.size() && i < categoriesLignes_.size(); ++i)
        ops[i].idCategorie = categoriesLignes_[i].id.value_or(0);
    return ops;
}

bool ModeleReleve::setData(const QModelIndex &index, const QVariant &valeur, int role) {
    if (role == Qt::EditRole && index.column() == Categorie && (flags(index) & Qt::ItemIsEditable)) {
        CategorieApercu &c = categoriesLignes_[std::size_t(index.row())];
        const std::int64_t id = valeur.toLongLong();
        // The editor's 0 becomes an empty optional, the model's own form of "none". choisie is set
        // even then, so that GarderChoix can tell a category removed by hand from one that was
        // never proposed.
        c.id = id == 0 ? std::nullopt : std::optional<std::int64_t>(id);
        c.choisie = true;
        emit dataChanged(index, index);
        return true;
    }
    if (role != Qt::CheckStateRole || index.column() != Coche || !(flags(index) & Qt::ItemIsUserCheckable)) return false;
    // Cocher does the writing and the notifications, so a click, the space bar and a direct call
    // all update the counters in the same way.
    Cocher(index.row(), valeur.toInt() == Qt::Checked);
    return true;
}

void ModeleReleve::Cocher(int ligne, bool coche) {
    // Cocher can be called without passing through setData, so it checks the range and the refusal
    // itself. A ticked refused line would otherwise be counted and handed to the import.
    if (ligne < 0 || ligne >= rowCount() || apercu_[std::size_t(ligne)].statut == StatutReleve::Refusee) return;
    cochees_[std::size_t(ligne)] = coche;
    emit dataChanged(index(ligne, Coche), index(ligne, Coche), {Qt::CheckStateRole});
    emit cochesChangees();
}

// ---------------------------------------------------------------- fenêtre

frmImporterReleve::frmImporterReleve(ModBD &bd_, BoitesMessages &boites_, QString chemin, releves::Releve releve,
                                     QString compteBanque, int idCompteDefaut, LecteurReleve lecteur, QWidget *parent)
    : QDialog(parent), bd(bd_), boites(boites_), chemin_(std::move(chemin)), releve_(std::move(releve)),
      compteBanque_(std::move(compteBanque)), lecteur_(std::move(lecteur)) {
    setWindowTitle(QStringLiteral("Importer un relevé"));
    setWindowModality(Qt::ApplicationModal);
    // CustomizeWindowHint drops the default decorations, leaving the title and close button named
    // here. The size is fixed too, which the column widths and the cap in ajusterEtat count on.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto *principal = new QVBoxLayout(this);
    lblFichier = new QLabel(this);
    lblFichier->setTextInteractionFlags(Qt::TextSelectableByMouse);
    principal->addWidget(lblFichier);
    lblCompteBanque = new QLabel(this);
    principal->addWidget(lblCompteBanque);

    auto *ligneCompte = new QHBoxLayout;
    auto *lblCompte = new QLabel(QStringLiteral("Importer dans le compte :"), this);
    cboCompte = new QComboBox(this);
    cboCompte->setMinimumWidth(220);
    lblCompte->setBuddy(cboCompte);
    ligneCompte->addWidget(lblCompte);
    ligneCompte->addWidget(cboCompte);
    ligneCompte->addStretch();
    principal->addLayout(ligneCompte);

    // ---- réglages de lecture (CSV et QIF)
    fraReglages = new QGroupBox(QStringLiteral("Lecture du fichier"), this);
    auto *grille = new QGridLayout(fraReglages);
    grille->setContentsMargins(8, 14, 8, 6);
    QLabel *derniere = nullptr;
    // Remembers the label it has just created, because nommer ties the next combo box to it. Each
    // call must therefore come right before the choix or nommer it belongs to; swapping two calls
    // would give a field its neighbour's name.
    auto etiquette = [&](const QString &t, int ligne, int colonne) {
        derniere = new QLabel(t, fraReglages);
        grille->addWidget(derniere, ligne, colonne, Qt::AlignRight);
    };
    // Le choix porte le nom de son étiquette : sans elle, un lecteur d'écran lui donnait le titre
    // du cadre (« Lecture du fichier ») pour nom.
    auto nommer = [&](QComboBox *c) {
        derniere->setBuddy(c);
        // Strips the colon from the spoken name: "Encodage :" is announced as "Encodage".
        c->setAccessibleName(QString(derniere->text()).remove(QStringLiteral(" :")));
    };
    auto choix = [&](int ligne, int colonne, int etendue = 1) {
        auto *c = new QComboBox(fraReglages);
        grille->addWidget(c, ligne, colonne, 1, etendue);
        nommer(c);
        return c;
    };
    etiquette(QStringLiteral("Encodage :"), 0, 0);
    cboEncodage = choix(0, 1);
    // The order of these four entries is a contract: montrerReglages and reglagesMontres each hold
    // a list of encoding names matched by row. A new encoding has to be added at the same position
    // in all three places.
    for (const QString &e : {QStringLiteral("UTF-8"), QStringLiteral("Latin-1 (ISO-8859-1)"), QStringLiteral("Windows-1252"),
                             QStringLiteral("Latin-9 (ISO-8859-15)")})
        cboEncodage->addItem(e);
    etiquette(QStringLiteral("Séparateur :"), 0, 2);
    cboSeparateur = choix(0, 3);
    // The character itself is stored as item data. montrerReglages looks it up there, and
    // reglagesMontres takes its first character.
    cboSeparateur->addItem(QStringLiteral("point-virgule « ; »"), QStringLiteral(";"));
    cboSeparateur->addItem(QStringLiteral("virgule « , »"), QStringLiteral(","));
    cboSeparateur->addItem(QStringLiteral("tabulation"), QStringLiteral("\t"));
    chkEntete = new QCheckBox(QStringLiteral("Première ligne : noms des colonnes"), fraReglages);
    grille->addWidget(chkEntete, 0, 4, 1, 2);
    etiquette(QStringLiteral("Date :"), 1, 0);
    cboColDate = choix(1, 1);
    etiquette(QStringLiteral("Format :"), 1, 2);
    cboFormatDate = choix(1, 3);
    for (const FormatDate &f : kFormatsDate) cboFormatDate->addItem(f.nom);
    etiquette(QStringLiteral("Décimale :"), 1, 4);
    cboDecimale = choix(1, 5);
    cboDecimale->addItem(QStringLiteral("virgule « , »"), QStringLiteral(","));
    cboDecimale->addItem(QStringLiteral("point « . »"), QStringLiteral("."));
    etiquette(QStringLiteral("Montant :"), 2, 0);
    cboGenreMontant = choix(2, 1);
    cboGenreMontant->addItem(QStringLiteral("une colonne signée"));
    cboGenreMontant->addItem(QStringLiteral("débit et crédit"));
    etiquette(QStringLiteral("Colonne(s) :"), 2, 2);
    auto *montants = new QHBoxLayout;
    cboColMontant = new QComboBox(fraReglages);
    cboColDebit = new QComboBox(fraReglages);
    cboColCredit = new QComboBox(fraReglages);
    for (QComboBox *c : {cboColMontant, cboColDebit, cboColCredit}) montants->addWidget(c);
    // This call has to precede the "Détails" label, after which the remembered label would be the
    // wrong one. The debit and credit boxes share the same label, so they are given explicit names
    // instead.
    nommer(cboColMontant);
    cboColDebit->setAccessibleName(QStringLiteral("Colonne des débits"));
    cboColCredit->setAccessibleName(QStringLiteral("Colonne des crédits"));
    grille->addLayout(montants, 2, 3);
    etiquette(QStringLiteral("Détails :"), 2, 4);
    cboColDetails = choix(2, 5);
    cboColDebit->setToolTip(QStringLiteral("Colonne des débits"));
    cboColCredit->setToolTip(QStringLiteral("Colonne des crédits"));
    for (int c : {1, 3, 5}) grille->setColumnStretch(c, 1);
    principal->addWidget(fraReglages);

    lblAChoisir = new QLabel(this);
    lblAChoisir->setWordWrap(true);
    lblAChoisir->setStyleSheet(QStringLiteral("color: #a40000; font-weight: bold;"));
    principal->addWidget(lblAChoisir);

    modele_ = new ModeleReleve(this);
    tblLignes = new QTableView(this);
    tblLignes->setModel(modele_);
    tblLignes->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblLignes->setAlternatingRowColors(true);
    tblLignes->verticalHeader()->hide();
    tblLignes->verticalHeader()->setDefaultSectionSize(18);
    tblLignes->horizontalHeader()->setHighlightSections(false);
    tblLignes->setWordWrap(false);
    // Starting widths by column number. Details is then stretched over the remaining space, and
    // État gets its width from ajusterEtat after each comparison.
    const int largeurs[] = {24, 44, 78, 56, 90, 250, 104};
    for (int c = 0; c < int(std::size(largeurs)); ++c) tblLignes->setColumnWidth(c, largeurs[c]);
    // La catégorie se change dans sa cellule (double-clic, ou F2).
    tblLignes->setItemDelegateForColumn(ModeleReleve::Categorie, new DelegueCategorie(*modele_, tblLignes));
    tblLignes->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
    // Les détails prennent la place qui reste ; l'état, celle de son texte (ajusterEtat).
    tblLignes->horizontalHeader()->setStretchLastSection(false);
    tblLignes->horizontalHeader()->setSectionResizeMode(ModeleReleve::Details, QHeaderView::Stretch);
    tblLignes->setColumnWidth(ModeleReleve::Etat, 160);
    // Espace coche la ligne choisie, quelle que soit la colonne qui a le focus.
    tblLignes->installEventFilter(this);
    principal->addWidget(tblLignes, 1);

    auto *bas = new QHBoxLayout;
    lblNombres = new QLabel(this);
    bas->addWidget(lblNombres, 1);
    // Une ligne nouvelle qui peut être l'autre côté d'un virement déjà écrit : liée à l'import.
    chkLierVirements = new QCheckBox(QStringLiteral("&Lier les virements proposés"), this);
    chkLierVirements->setChecked(true);
    chkLierVirements->setToolTip(QStringLiteral("Chaque ligne « virement avec … ? » importée est liée à la transaction "
                                                "de l'autre compte"));
    bas->addWidget(chkLierVirements);
    cmdImporter = new QPushButton(this);
    // Buttons in a QDialog are auto-default unless told otherwise, so pressing Enter elsewhere in
    // the window could trigger one of them. Turning this off on both keeps Enter from starting an
    // import or closing the preview.
    cmdImporter->setAutoDefault(false);
    cmdImporter->setMinimumWidth(170);
    cmdAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
    cmdAnnuler->setAutoDefault(false);
    bas->addWidget(cmdImporter);
    bas->addWidget(cmdAnnuler);
    principal->addLayout(bas);

    // Les comptes du registre ; celui de la fenêtre principale d'abord, sauf si ce compte de la
    // banque a déjà été importé ailleurs.
    int choisi = idCompteDefaut;
    try {
        // An account already associated with this bank account wins over the caller's default. If
        // reading fails, the message is shown and the window still opens with whatever accounts
        // were added before the failure.
        if (const auto associe = CompteAssocie(bd.base(), compteBanque_)) choisi = *associe;
        for (const Entree &e : bd.LireComptes()) cboCompte->addItem(e.nom, e.id);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Les comptes n'ont pas pu être lus"), e);
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Les comptes n'ont pas pu être lus"), r);
    }
    // The wanted account may be missing from the list, in which case the first one is taken, or -1
    // when there are none. The selection is made before the signal is connected, so it does not
    // start a comparison of its own.
    const int position = cboCompte->findData(choisi);
    cboCompte->setCurrentIndex(position >= 0 ? position : (cboCompte->count() > 0 ? 0 : -1));

    connect(cboCompte, &QComboBox::currentIndexChanged, this, &frmImporterReleve::cboCompte_Click);
    // Connected before the first montrerReleve, so the initial filling already sets the counts,
    // the button text and its enabled state.
    connect(modele_, &ModeleReleve::cochesChangees, this, &frmImporterReleve::compter);
    connect(cmdImporter, &QPushButton::clicked, this, &frmImporterReleve::cmdImporter_Click);
    connect(cmdAnnuler, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires on a user's choice and not when code changes the selection, so refilling the
    // boxes does not reread the file. The header check box uses clicked for the same reason.
    for (QComboBox *c : {cboEncodage, cboSeparateur, cboColDate, cboFormatDate, cboDecimale, cboGenreMontant, cboColMontant,
                         cboColDebit, cboColCredit, cboColDetails})
        connect(c, &QComboBox::activated, this, &frmImporterReleve::Reglages_Change);
    connect(chkEntete, &QCheckBox::clicked, this, &frmImporterReleve::Reglages_Change);

    // Has to come last: it needs the widgets, the selected account and the connections above, and
    // it makes the first comparison with the registry.
    montrerReleve();
    resize(900, 560);
    setFixedSize(size());
}

frmImporterReleve::~frmImporterReleve() = default;

void frmImporterReleve::MontrerPosition(int position, int nombre) {
    // With a single account there is nothing to number and the text stays empty. For the second of
    // three accounts it gives " (compte 2 sur 3 du fichier)". montrerReleve then rebuilds the
    // entire preview, resetting ticks and categories, so this belongs before the window is shown.
    position_ = nombre > 1 ? QStringLiteral(" (compte %1 sur %2 du fichier)").arg(position).arg(nombre) : QString();
    montrerReleve();
}

int frmImporterReleve::nbCochees() const {
    int n = 0;
    for (bool c : modele_->cochees()) n += c;
    return n;
}

void frmImporterReleve::montrerReleve() {
    lblFichier->setText(QStringLiteral("Relevé : %1 (%2)")
                            .arg(QDir::toNativeSeparators(chemin_), NomFormat(releve_.format).toUpper()));
    lblCompteBanque->hide();
    for (const releves::CompteBanque &c : releve_.comptes) {
        // An empty bank account id matches the first account in the statement. cmdImporter_Click
        // selects in the same way, so the balance recorded is the one displayed here; keep the two
        // loops alike.
        if (!compteBanque_.isEmpty() && c.id != compteBanque_) continue;
        QString t = QStringLiteral("Compte de la banque : %1").arg(c.libelle.isEmpty() ? c.id : c.libelle);
        if (c.solde)
            t += QStringLiteral(" — solde%1 : %2")
                     .arg(c.dateSolde.isEmpty() ? QString() : QStringLiteral(" au ") + c.dateSolde, TexteMontant(*c.solde));
        lblCompteBanque->setText(t + position_);
        lblCompteBanque->show();
        break;
    }
    // Un OFX ne donne pas de numéros de ligne.
    tblLignes->setColumnHidden(ModeleReleve::Numero, releve_.format == Format::Ofx);
    montrerReglages();
    // Ce que le fichier ne permet pas de deviner est demandé, jamais supposé.
    QStringList demandes;
    if (releve_.aChoisir.contains(QStringLiteral("colonnes")))
        demandes << QStringLiteral("choisissez les colonnes de la date et du montant");
    if (releve_.aChoisir.contains(QStringLiteral("date")))
        demandes << QStringLiteral("choisissez le format de la date : aucune date du fichier ne dit si le jour ou le mois "
                                   "vient en premier");
    if (releve_.aChoisir.contains(QStringLiteral("decimale")))
        demandes << QStringLiteral("choisissez la marque décimale : les montants du fichier ne la disent pas");
    lblAChoisir->setText(demandes.isEmpty() ? QString() : QStringLiteral("À faire avant l'import : ") + demandes.join(QStringLiteral(" ; ")) + u'.');
    lblAChoisir->setVisible(!demandes.isEmpty());
    std::vector<releves::Ligne> lignes;
    // Keeps the lines of the account shown plus those that name no account. When this window has
    // no bank account id, every line is kept.
    for (const releves::Ligne &l : releve_.lignes)
        if (compteBanque_.isEmpty() || l.compteBanque.isEmpty() || l.compteBanque == compteBanque_) lignes.push_back(l);
    // The lines go in first with no preview because comparer takes its operations from the model.
    // It then fills the model again, this time with the statuses.
    modele_->Remplir(std::move(lignes), {});
    comparer();
}

void frmImporterReleve::montrerReglages() {
    // While this is set, Reglages_Change returns at once, so filling the boxes cannot be mistaken
    // for a change by the user. It must be cleared again on the last line, or the settings would
    // stop responding.
    remplissage_ = true;
    const releves::Options &o = releve_.options;
    const bool csv = releve_.format == Format::Csv, qif = releve_.format == Format::Qif;
    fraReglages->setVisible(csv || qif);
    // These settings describe a table with columns and are active for CSV alone. For a QIF, the
    // encoding, the date format and the decimal mark stay available.
    for (QWidget *w : std::initializer_list<QWidget *>{cboSeparateur, chkEntete, cboColDate, cboGenreMontant, cboColMontant,
                                                       cboColDebit, cboColCredit, cboColDetails})
        w->setEnabled(csv);
    const QString enc = releves::NomEncodage(releve_.encodage);
    const QStringList noms{QStringLiteral("UTF-8"), QStringLiteral("ISO-8859-1"), QStringLiteral("WINDOWS-1252"),
                           QStringLiteral("ISO-8859-15")};
    cboEncodage->setCurrentIndex(int(noms.indexOf(enc)));
    cboSeparateur->setCurrentIndex(cboSeparateur->findData(QString(o.separateur)));
    chkEntete->setChecked(o.entete == 1);
    // Les colonnes, nommées par l'en-tête ou par un exemple.
    QStringList colonnes;
    for (int c = 0; c < releve_.nbColonnes; ++c) {
        const QString nom = c < releve_.entete.size() ? releve_.entete[c] : QString();
        const QString exemple = releve_.exemples.empty() ? QString() : releve_.exemples[0].value(c);
        // Columns are numbered from 1 for the reader and from 0 in the item data. The third column
        // shows as "3 : Libellé" when the header names it, otherwise as "3 (…)" with at most 18
        // characters of the first example.
        colonnes << (nom.isEmpty() ? QStringLiteral("%1 (%2)").arg(c + 1).arg(exemple.left(18)) : QStringLiteral("%1 : %2").arg(c + 1).arg(nom));
    }
    auto remplir = [&](QComboBox *cbo, int valeur, const QString &vide) {
        cbo->clear();
        cbo->addItem(vide, -1);
        for (int c = 0; c < colonnes.size(); ++c) cbo->addItem(colonnes[c], c);
        // An unset column is expected as -1, the data of the first entry. A value that matches no
        // entry also falls back to that row through the maximum.
        cbo->setCurrentIndex(std::max(0, cbo->findData(valeur)));
    };
    remplir(cboColDate, o.colonneDate, QStringLiteral("(à choisir)"));
    remplir(cboColMontant, o.colonneMontant, QStringLiteral("(à choisir)"));
    remplir(cboColDebit, o.colonneDebit, QStringLiteral("(débit)"));
    remplir(cboColCredit, o.colonneCredit, QStringLiteral("(crédit)"));
    cboColDetails->clear();
    cboColDetails->addItem(QStringLiteral("(aucune)"), QString());
    // The data is text rather than a number because the details may come from several columns
    // joined by commas.
    for (int c = 0; c < colonnes.size(); ++c) cboColDetails->addItem(colonnes[c], QString::number(c));
    QStringList details;
    for (int c : o.colonnesDetails) details << QString::number(c);
    // A combination gets an entry of its own, otherwise it could not be displayed and the next
    // change of setting would lose it. Columns 2 and 4, counted from 0, appear as "colonnes 3 + 5"
    // with the data "2,4". The entry must exist before the search that selects it.
    if (details.size() > 1) {
        QStringList numeros;
        for (int c : o.colonnesDetails) numeros << QString::number(c + 1);
        cboColDetails->addItem(QStringLiteral("colonnes ") + numeros.join(QStringLiteral(" + ")), details.join(u','));
    }
    cboColDetails->setCurrentIndex(std::max(0, cboColDetails->findData(details.join(u','))));
    const bool deux = o.deuxColonnes();
    cboGenreMontant->setCurrentIndex(deux ? 1 : 0);
    cboColMontant->setVisible(!deux);
    cboColDebit->setVisible(deux);
    cboColCredit->setVisible(deux);
    const QString exempleDate = releve_.exemples.empty() || o.colonneDate < 0 ? QString() : releve_.exemples[0].value(o.colonneDate);
    // The first example row helps formatPour choose among the day-first spellings. Without an
    // example or a date column it receives an empty text, and the order alone decides.
    cboFormatDate->setCurrentIndex(formatPour(o.ordreDate, exempleDate));
    // An unknown decimal mark leaves the box without a selection, and reglagesMontres then does
    // not set one either. The question stays open instead of being answered by the first entry.
    cboDecimale->setCurrentIndex(o.decimale.isNull() ? -1 : cboDecimale->findData(QString(o.decimale)));
    remplissage_ = false;
}

releves::Options frmImporterReleve::reglagesMontres() const {
    // Starts from default options and fills in what is actually selected, so an unanswered setting
    // reaches the reader as unset. The lists used here must follow the row order of the boxes
    // filled by the constructor.
    releves::Options o;
    o.format = releve_.format;
    const QStringList noms{QStringLiteral("UTF-8"), QStringLiteral("ISO-8859-1"), QStringLiteral("WINDOWS-1252"),
                           QStringLiteral("ISO-8859-15")};
    if (cboEncodage->currentIndex() >= 0) o.encodage = noms.value(cboEncodage->currentIndex());
    if (cboFormatDate->currentIndex() >= 0) o.ordreDate = kFormatsDate[cboFormatDate->currentIndex()].ordre;
    if (cboDecimale->currentIndex() >= 0) o.decimale = cboDecimale->currentData().toString().at(0);
    // The settings below concern columns, which a QIF does not have; its options are complete at
    // this point.
    if (releve_.format != Format::Csv) return o;
    o.separateur = cboSeparateur->currentData().toString().at(0);
    // Un autre séparateur, une autre ligne d'en-tête ou un autre encodage changent les colonnes :
    // elles sont alors devinées de nouveau.
    if (o.separateur != releve_.options.separateur || chkEntete->isChecked() != (releve_.options.entete == 1) ||
        o.encodage != releves::NomEncodage(releve_.encodage)) {
        o.entete = chkEntete->isChecked() ? 1 : 0;
        // A new separator or encoding can change the first line itself, so the state of the check
        // box no longer means anything and -1 is sent. If the check box alone changed, its 1 or 0
        // is kept. In both cases the function returns without passing any column.
        if (o.separateur != releve_.options.separateur || o.encodage != releves::NomEncodage(releve_.encodage)) o.entete = -1;
        return o;
    }
    o.entete = chkEntete->isChecked() ? 1 : 0;
    o.colonneDate = cboColDate->currentData().toInt();
    if (cboGenreMontant->currentIndex() == 0) {
        o.colonneMontant = cboColMontant->currentData().toInt();
        // When switching from debit and credit to a single column, the amount box was hidden and
        // may still hold -1. The higher of the two previous columns stands in: debit 2 with credit
        // 3 gives 3, and debit 2 with no credit (-1) gives 2.
        if (o.colonneMontant < 0 && releve_.options.deuxColonnes())
            o.colonneMontant = std::max(releve_.options.colonneDebit, releve_.options.colonneCredit);
    } else {
        o.colonneDebit = cboColDebit->currentData().toInt();
        o.colonneCredit = cboColCredit->currentData().toInt();
        // The opposite switch: if the two boxes do not yet make a debit and credit pair, the
        // former amount column becomes the debit. An amount in column 3 gives debit 3, and the
        // credit is left as its box shows it.
        if (!o.deuxColonnes() && releve_.options.colonneMontant >= 0) o.colonneDebit = releve_.options.colonneMontant;
    }
    for (const QString &c : cboColDetails->currentData().toString().split(u',', Qt::SkipEmptyParts)) o.colonnesDetails << c.toInt();
    // Des colonnes données en partie seulement : le reste est deviné par le lecteur.
    return o;
}

void frmImporterReleve::Reglages_Change() {
    // Without a reader the file cannot be read again, so the settings have no effect.
    if (remplissage_ || !lecteur_) return;
    const releves::Options o = reglagesMontres();
    try {
        // If the reader throws, the assignment does not take place and releve_ still holds the
        // previous reading. That is what lets the handler restore the settings while the table,
        // its ticks and its categories stay as they were.
        releve_ = lecteur_(chemin_, o);
    } catch (const releves::ErreurReleve &e) {
        boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"), e.phrase());
        montrerReglages();  // les réglages qui ont servi reviennent
        return;
    }
    // After a successful reading the lines may differ, so everything is rebuilt and ticks and
    // categories chosen by hand start afresh.
    montrerReleve();
}

void frmImporterReleve::cboCompte_Click() {
    // Les mêmes lignes devant un autre compte : les catégories choisies à la main restent.
    const std::vector<CategorieApercu> avant = modele_->categoriesLignes();
    comparer();
    modele_->GarderChoix(avant);
}

void frmImporterReleve::comparer() {
    const int p = cboCompte->currentIndex();
    std::vector<ApercuOperation> apercu;
    try {
        // Without an account there is nothing to compare with, but the preview still needs one
        // entry per line to match the rows of the model.
        apercu = p < 0 ? std::vector<ApercuOperation>(modele_->lignes().size())
                       : ComparerReleve(bd.base(), cboCompte->itemData(p).toInt(), OperationsReleve(modele_->lignes()));
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Le relevé n'a pas pu être comparé au compte"), e);
        // When the comparison fails, every line is marked refused. The rows stay visible with a
        // reason, yet none can be ticked, so the import stays disabled until a comparison
        // succeeds.
        apercu.assign(modele_->lignes().size(), ApercuOperation{StatutReleve::Refusee, QStringLiteral("non comparée")});
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Le relevé n'a pas pu être comparé au compte"), r);
        apercu.assign(modele_->lignes().size(), ApercuOperation{StatutReleve::Refusee, QStringLiteral("non comparée")});
    }
    // Tant qu'un réglage reste à choisir, rien ne s'importe.
    if (!releve_.aChoisir.isEmpty())
        for (ApercuOperation &a : apercu)
            if (a.statut != StatutReleve::Refusee) a = ApercuOperation{StatutReleve::Refusee, QStringLiteral("réglage à choisir")};
    modele_->Remplir(modele_->lignes(), std::move(apercu));
    // Les catégories proposées pour ce compte : règles d'abord, puis ce que le registre a appris.
    if (p >= 0) {
        // Proposals come after Remplir, which clears the categories and sets the statuses that
        // ProposerCategories tests.
        try {
            // Une seule lecture pour toutes les lignes : le verrou pris une fois, pas à chaque ligne.
            LectureBD lecture(bd.base());
            Proposeur proposeur(bd.base());
            modele_->ProposerCategories(proposeur, cboCompte->itemData(p).toInt(), bd.LireCategories());
        } catch (const ErreurBD &) {
            // Sans propositions, l'aperçu reste utilisable : chaque catégorie se choisit à la main.
        } catch (const Refus &) {
        }
    }
    ajusterEtat();
}

void frmImporterReleve::ajusterEtat() {
    // La largeur de ses textes (mesurés sur les premières lignes, comme Qt le fait), sans prendre
    // plus de la moitié du tableau de la fenêtre (900 pixels) : un texte plus long garde son infobulle.
    constexpr int kPlafond = 430;
    tblLignes->resizeColumnToContents(ModeleReleve::Etat);
    // Adds 12 pixels of margin and then applies the cap: a measured 300 becomes 312, while 425
    // would make 437 and is held at 430. Details takes up whatever is left.
    tblLignes->setColumnWidth(ModeleReleve::Etat, std::min(tblLignes->columnWidth(ModeleReleve::Etat) + 12, kPlafond));
}

bool frmImporterReleve::eventFilter(QObject *objet, QEvent *evenement) {
    if (objet == tblLignes && evenement->type() == QEvent::KeyPress) {
        const auto *touche = static_cast<QKeyEvent *>(evenement);
        // Space combined with a modifier is left to the table, so its usual selection keys go on
        // working.
        if (touche->key() == Qt::Key_Space && touche->modifiers() == Qt::NoModifier) {
            const QModelIndex courant = tblLignes->currentIndex();
            if (courant.isValid()) {
                const QModelIndex coche = modele_->index(courant.row(), ModeleReleve::Coche);
                // A refused line has no check state, which reads as 0, that is unticked. The
                // attempt to tick it is then rejected by setData through the flags, so no test is
                // needed here.
                const bool cochee = coche.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                modele_->setData(coche, cochee ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
            // The key is consumed even when no row is current. Otherwise the table would handle it
            // as well, and on the tick column it could toggle the same box a second time.
            return true;
        }
    }
    return QDialog::eventFilter(objet, evenement);
}

void frmImporterReleve::compter() {
    int nouvelles = 0, presentes = 0, refusees = 0;
    for (const ApercuOperation &a : modele_->apercu())
        (a.statut == StatutReleve::Nouvelle ? nouvelles : a.statut == StatutReleve::DejaPresente ? presentes : refusees)++;
    const int n = nbCochees();
    lblNombres->setText(QStringLiteral("%1 : %2, %3, %4 ; %5.")
                            .arg(pluriel(qsizetype(modele_->lignes().size()), QStringLiteral("ligne"), QStringLiteral("lignes")),
                                 pluriel(nouvelles, QStringLiteral("nouvelle"), QStringLiteral("nouvelles")),
                                 pluriel(presentes, QStringLiteral("déjà présente"), QStringLiteral("déjà présentes")),
                                 pluriel(refusees, QStringLiteral("refusée"), QStringLiteral("refusées")),
                                 pluriel(n, QStringLiteral("cochée"), QStringLiteral("cochées"))));
    cmdImporter->setText(QStringLiteral("Importer ") + pluriel(n, QStringLiteral("transaction"), QStringLiteral("transactions")));
    // These conditions are repeated at the start of cmdImporter_Click. A change of account or of
    // settings goes through Remplir, whose signal brings control back here, so the button follows
    // without being updated separately.
    cmdImporter->setEnabled(n > 0 && cboCompte->currentIndex() >= 0 && releve_.aChoisir.isEmpty());
    const auto &apercu = modele_->apercu();
    // The option appears when at least one line may be half of a transfer. Hiding it does not
    // change its state, so a choice made earlier is still there when it reappears.
    chkLierVirements->setVisible(
        std::any_of(apercu.begin(), apercu.end(), [](const ApercuOperation &a) { return a.virementAvec != 0; }));
}

void frmImporterReleve::cmdImporter_Click() {
    const int p = cboCompte->currentIndex();
    if (p < 0 || nbCochees() == 0 || !releve_.aChoisir.isEmpty()) return;
    const int idCompte = cboCompte->itemData(p).toInt();
    SouvenirsReleve souvenirs;
    souvenirs.compteBanque = compteBanque_;
    // Le solde de fin du compte de la banque montré (le premier si le relevé n'en nomme pas).
    for (const releves::CompteBanque &c : releve_.comptes) {
        if (!compteBanque_.isEmpty() && c.id != compteBanque_) continue;
        souvenirs.soldeFinal = c.solde;
        souvenirs.dateSoldeFinal = c.dateSolde;
        break;
    }
    if (releve_.format == Format::Csv && !releve_.entete.isEmpty()) {
        // The joined header is the key under which these settings are kept. ImporterReleveDepuis
        // builds it in the same way, with the same joining character; changing one without the
        // other would make the saved settings impossible to find. A CSV without a header has no
        // key, so its settings are not kept.
        souvenirs.cleCsv = releve_.entete.join(QChar(0x1f));
        releves::Options o = releve_.options;
        // Stores the encoding the file was actually read with, as the options may hold a request
        // or nothing at all.
        o.encodage = releves::NomEncodage(releve_.encodage);
        souvenirs.reglagesCsv = releves::EncoderOptions(o);
    }
    // Si l'écriture refait ce que le registre a appris (sceau en retard), la même boîte que la
    // fenêtre principale, au-dessus de cet aperçu.
    if (!avancement_) avancement_ = AvancementDansUneBoite(this);
    // Puts the registry's former progress callback back when the function ends, whether by
    // success, by one of the returns after an error or by an exception. The registry outlives this
    // window, and the callback installed here belongs to it.
    struct Remettre {
        Base &base;
        Avancement avant;
        ~Remettre() { base.avancement = std::move(avant); }
    } remettre{bd.base(), std::exchange(bd.base().avancement, avancement_)};
    try {
        // Operations, preview and ticks all come from the model and correspond row by row. The
        // ticks are passed beside the complete lists; filtering one list alone would shift the
        // rows.
        resultat_ = ImporterReleve(bd.base(), idCompte, modele_->operations(), modele_->apercu(), modele_->cochees(), souvenirs,
                                   chkLierVirements->isChecked());
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Le relevé n'a pas été importé ; rien n'a été écrit"), e);
        // Returns without closing the window, so the user keeps the ticks and categories and can
        // try again.
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Le relevé n'a pas été importé ; rien n'a été écrit"), r);
        return;
    }
    QString texte = QStringLiteral("%1 dans le compte « %2 ».")
                        .arg(pluriel(qsizetype(resultat_.ecrites.size()), QStringLiteral("transaction importée"),
                                     QStringLiteral("transactions importées")),
                             cboCompte->itemText(p));
    // Lines counted as new in the preview may have been written by another program since then.
    // They are reported separately, which explains a total lower than the number of ticks.
    if (resultat_.devenuesPresentes > 0)
        texte += QStringLiteral(" %1 entre-temps par un autre programme : %2.")
                     .arg(resultat_.devenuesPresentes > 1 ? QStringLiteral("%1 lignes avaient été écrites").arg(resultat_.devenuesPresentes)
                                                          : QStringLiteral("1 ligne avait été écrite"),
                          resultat_.devenuesPresentes > 1 ? QStringLiteral("elles sont sautées") : QStringLiteral("elle est sautée"));
    if (resultat_.virementsLies > 0)
        texte += resultat_.virementsLies > 1 ? QStringLiteral(" %1 virements liés.").arg(resultat_.virementsLies)
                                             : QStringLiteral(" 1 virement lié.");
    boites.Afficher(this, BoitesMessages::Icone::Information, QStringLiteral("Information"), texte);
    // Called after the message, so that its box still has this window as parent. The accepted
    // result is what ImporterReleveDepuis tests.
    accept();
}

// ---------------------------------------------------------------- depuis le menu

bool ImporterReleveDepuis(QWidget *parent, ModBD &bd, BoitesMessages &boites, const QString &chemin, int idCompteDefaut,
                          const LecteurReleve &lecteur) {
    releves::Releve r;
    try {
        // The first reading uses default options. It provides the header needed to look up saved
        // settings, and it remains the result if those settings turn out not to suit.
        r = lecteur(chemin, releves::Options{});
        // Un CSV dont l'en-tête est connu : la correspondance choisie la dernière fois.
        if (r.format == Format::Csv && !r.entete.isEmpty()) {
            if (const auto gardes = ReglagesCsvGardes(bd.base(), r.entete.join(QChar(0x1f)))) {
                try {
                    releves::Releve autre = lecteur(chemin, releves::DecoderOptions(*gardes));
                    // The second reading is adopted when it finds the same header as the first.
                    // Different column names would mean that the saved settings cut this file in
                    // another way, and their column numbers could then point to the wrong data.
                    if (autre.entete == r.entete) r = std::move(autre);
                } catch (const releves::ReponseIllisible &) {
                } catch (const releves::ErreurReleve &) {
                }
            }
        }
    } catch (const releves::ErreurReleve &e) {
        boites.Afficher(parent, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"), e.phrase());
        return false;
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, parent, QStringLiteral("Le relevé n'a pas pu être comparé au registre"), e);
        return false;
    } catch (const Refus &refus) {
        AfficherRefus(boites, parent, QStringLiteral("Le relevé n'a pas pu être comparé au registre"), refus);
        return false;
    }
    // Un aperçu par compte de la banque (un seul pour un QIF ou un CSV).
    QStringList comptes;
    for (const releves::CompteBanque &c : r.comptes) comptes << c.id;
    // A statement that names no bank account still needs one preview. The empty id makes the loop
    // run once, and the window then shows all the lines.
    if (comptes.isEmpty()) comptes << QString();
    bool ecrit = false;
    for (int k = 0; k < comptes.size(); ++k) {
        // Each window gets its own copy of the statement, so settings changed for one account do
        // not affect the next. Windows open one after another, and each compares with the registry
        // as the previous one left it.
        frmImporterReleve f(bd, boites, chemin, r, comptes[k], idCompteDefaut, lecteur, parent);
        f.MontrerPosition(k + 1, int(comptes.size()));
        // Cancelling one account does not stop the following ones. The result is true once at
        // least one transaction has been written; an accepted import that wrote nothing does not
        // count.
        if (f.exec() == QDialog::Accepted && !f.resultat().ecrites.empty()) ecrit = true;
    }
    return ecrit;
}

}  // namespace kesmar
