// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmReglesCategories.h"

#include "apprentissage.h"
#include "montants.h"
#include "regles.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace kesmar {

namespace {

// Lists the category rules in order, lets the user add, edit, delete, move or apply them, and
// edits a single rule in a second dialog. The position of a row in the list is also the index of
// its rule in regles, and Form_Load rebuilds both together. Edits, deletions and moves go to the
// database first and come back through a reload, so the screen shows what is stored rather than
// what was asked for. Applying the rules runs in three steps: a count, a confirmation, then the
// write. The constructor reads nothing, so Form_Load must be called before the list can show
// anything.
enum Colonne { ColRang, ColCondition, ColTypeMontant, ColCategorie };

// Amounts are kept as whole ten-thousandths: 125000 stands for 12.50.
QString montant(std::int64_t dixMilliemes) { return TexteMontant(dixMilliemes); }

}  // namespace

// Worded to follow the column heading "Si les détails…", and reused inside the delete and apply
// questions, so a change of wording here must still read well in all three places.
QString TexteConditionRegle(const RegleCategorie &r) {
    return r.genre == GenreRegle::Motif ? QStringLiteral("correspondent au motif « %1 »").arg(r.texte)
                                        : QStringLiteral("contiennent « %1 »").arg(r.texte);
}

// Builds up to two parts, the type and the amount range, and joins them with a comma. The bounds
// are tested for presence and not for value, so a minimum of 0 is still written out. With type
// Retrait, a minimum of 100000 and no maximum, the parts are "Retrait" and the text for 10
// followed by "ou plus".
QString TexteTypeMontantRegle(const RegleCategorie &r) {
    QStringList parts;
    if (!r.type.isEmpty()) parts << r.type;
    if (r.montantMin && r.montantMax)
        parts << QStringLiteral("de %1 à %2").arg(montant(*r.montantMin), montant(*r.montantMax));
    else if (r.montantMin)
        parts << QStringLiteral("%1 ou plus").arg(montant(*r.montantMin));
    else if (r.montantMax)
        parts << QStringLiteral("%1 ou moins").arg(montant(*r.montantMax));
    // No part at all means the rule sets no condition on type or amount.
    return parts.isEmpty() ? QStringLiteral("Tout") : parts.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- la liste

frmReglesCategories::frmReglesCategories(ModBD &bd_, BoitesMessages &boites_, std::function<void()> apres,
                                         QWidget *parent)
    : QDialog(parent), bd(bd_), boites(boites_), apresEcriture(std::move(apres)) {
    setWindowTitle(QStringLiteral("Règles de catégories"));
    // CustomizeWindowHint switches off the default decorations, so the title, system menu and
    // close button have to be asked for one by one.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);
    // The geometry below is absolute and relies on this size: the buttons start at 640 and are 128
    // wide, which ends at 768 and leaves the same margin of 12 as on the left. The list and the
    // Fermer button both end at 348.
    setFixedSize(780, 360);

    auto *explication = new QLabel(QStringLiteral("Une transaction sans catégorie reçoit celle de la première règle "
                                                  "qui lui convient (de haut en bas). Les détails sont comparés sans "
                                                  "égard à la casse ni aux accents."),
                                   this);
    explication->setWordWrap(true);
    explication->setGeometry(12, 8, 616, 34);

    lstRegles = new QTreeWidget(this);
    lstRegles->setGeometry(12, 46, 616, 302);
    lstRegles->setRootIsDecorated(false);
    lstRegles->setUniformRowHeights(true);
    lstRegles->setAllColumnsShowFocus(true);
    // One row at most, because the buttons act on the single rank given by choisie.
    lstRegles->setSelectionMode(QAbstractItemView::SingleSelection);
    lstRegles->setHeaderLabels({QStringLiteral("N°"), QStringLiteral("Si les détails…"), QStringLiteral("Type et montant"),
                                QStringLiteral("Catégorie")});
    lstRegles->header()->setStretchLastSection(true);
    // The widths add up to 596 for a list 616 wide; the last column stretches over what is left.
    // Their order is that of enum Colonne.
    const int largeurs[] = {36, 250, 170, 140};
    for (int c = 0; c < 4; ++c) lstRegles->setColumnWidth(c, largeurs[c]);

    cmdAjouter = Bouton(this, QStringLiteral("&Ajouter…"), QRect(640, 46, 128, 26));
    cmdModifier = Bouton(this, QStringLiteral("&Modifier…"), QRect(640, 80, 128, 26));
    cmdSupprimer = Bouton(this, QStringLiteral("&Supprimer"), QRect(640, 114, 128, 26));
    cmdMonter = Bouton(this, QStringLiteral("Mon&ter"), QRect(640, 158, 128, 26));
    cmdDescendre = Bouton(this, QStringLiteral("&Descendre"), QRect(640, 192, 128, 26));
    cmdAppliquer = Bouton(this, QStringLiteral("A&ppliquer aux\ntransactions sans\ncatégorie…"), QRect(640, 236, 128, 64));
    cmdAppliquer->setToolTip(QStringLiteral("Donne leur catégorie aux transactions qui n'en ont pas ; celles qui en "
                                            "ont une ne changent pas"));
    cmdFermer = Bouton(this, QStringLiteral("&Fermer"), QRect(640, 322, 128, 26));

    connect(cmdAjouter, &QPushButton::clicked, this, &frmReglesCategories::cmdAjouter_Click);
    connect(cmdModifier, &QPushButton::clicked, this, &frmReglesCategories::cmdModifier_Click);
    connect(cmdSupprimer, &QPushButton::clicked, this, &frmReglesCategories::cmdSupprimer_Click);
    connect(cmdMonter, &QPushButton::clicked, this, &frmReglesCategories::cmdMonter_Click);
    connect(cmdDescendre, &QPushButton::clicked, this, &frmReglesCategories::cmdDescendre_Click);
    connect(cmdAppliquer, &QPushButton::clicked, this, &frmReglesCategories::cmdAppliquer_Click);
    connect(cmdFermer, &QPushButton::clicked, this, &QDialog::accept);
    // A double click does the same as Modifier…; the slot takes no argument and reads the chosen
    // row itself.
    connect(lstRegles, &QTreeWidget::itemDoubleClicked, this, &frmReglesCategories::cmdModifier_Click);
    connect(lstRegles, &QTreeWidget::itemSelectionChanged, this, &frmReglesCategories::selectionChangee);
    // Nothing is loaded yet, so this greys out the buttons that need a rule or a selection;
    // Ajouter… and Fermer stay usable.
    selectionChangee();
}

frmReglesCategories::~frmReglesCategories() = default;

// The current item can remain current after it has been deselected, so both states are checked.
// The result can index regles directly, since Form_Load adds one row per rule in the same order.
int frmReglesCategories::choisie() const {
    QTreeWidgetItem *l = lstRegles->currentItem();
    return l && l->isSelected() ? lstRegles->indexOfTopLevelItem(l) : -1;
}

// Tells two cases apart: a rule that has no category id any more, and a rule whose id is not among
// the categories last read by Form_Load. Both give a readable text, so the list can still show the
// rule.
QString frmReglesCategories::nomCategorie(const std::optional<std::int64_t> &id) const {
    if (!id) return QStringLiteral("(aucune : supprimée)");
    for (const Entree &e : categories)
        if (e.id == *id) return e.nom;
    return QStringLiteral("(catégorie n° %1 absente)").arg(*id);
}

// Rereads rules and categories, rebuilds the rows and selects the same rule again. The selection
// is remembered by id and not by rank, because a move or a deletion changes the ranks.
bool frmReglesCategories::Form_Load() {
    const int avant = choisie();
    // Must be read before regles is replaced, as the rank belongs to the old vector. 0 stands for
    // no selection.
    const std::int64_t idChoisi = avant >= 0 ? regles[static_cast<std::size_t>(avant)].id : 0;
    try {
        regles = LireReglesCategories(bd.base());
        categories = bd.LireCategories();
    } catch (const ErreurBD &e) {
        // If the categories were the part that failed, regles already holds the new rules while
        // the list shows the old rows. Emptying both keeps ranks and rules in step, and the
        // buttons are updated before the message box opens.
        regles.clear();
        lstRegles->clear();
        selectionChangee();
        AfficherErreurBD(boites, this, QStringLiteral("Les règles de catégories n'ont pas pu être lues"), e);
        return false;
    } catch (const Refus &r) {
        regles.clear();
        lstRegles->clear();
        selectionChangee();
        AfficherRefus(boites, this, QStringLiteral("Les règles de catégories n'ont pas pu être lues"), r);
        return false;
    }
    lstRegles->clear();
    for (std::size_t k = 0; k < regles.size(); ++k) {
        const RegleCategorie &r = regles[k];
        auto *ligne = new QTreeWidgetItem(lstRegles);
        // Ranks are shown from 1, while choisie and regles count from 0.
        ligne->setText(ColRang, QString::number(k + 1));
        ligne->setText(ColCondition, TexteConditionRegle(r));
        // The column may be too narrow for a long text, so the tooltip repeats it in full.
        ligne->setToolTip(ColCondition, TexteConditionRegle(r));
        ligne->setText(ColTypeMontant, TexteTypeMontantRegle(r));
        ligne->setText(ColCategorie, nomCategorie(r.idCategorie));
        // Selecting here fires selectionChangee while rows are still being added; that works
        // because it measures regles, which is already complete, and not the rows of the list.
        if (r.id == idChoisi) lstRegles->setCurrentItem(ligne);
    }
    // Needed when no row was selected again, for example after a deletion, so that the buttons
    // match the new list.
    selectionChangee();
    return true;
}

// With three rules, row 0 can go down but not up, row 1 can go both ways, and row 2 can only go up
// because 2 + 1 is not below 3. Without a selection r is -1 and the four buttons tied to a row are
// off. Applying depends on the rules alone, not on the selection.
void frmReglesCategories::selectionChangee() {
    const int r = choisie();
    cmdModifier->setEnabled(r >= 0);
    cmdSupprimer->setEnabled(r >= 0);
    cmdMonter->setEnabled(r > 0);
    cmdDescendre->setEnabled(r >= 0 && r + 1 < static_cast<int>(regles.size()));
    cmdAppliquer->setEnabled(!regles.empty());
}

// Shared by adding and editing: an empty optional means a new rule. The list is reloaded only
// after OK, since a cancelled dialog has written nothing.
void frmReglesCategories::editer(std::optional<RegleCategorie> existante) {
    // The editor offers only the categories read by Form_Load; with none, there would be nothing
    // for the rule to assign.
    if (categories.empty()) {
        boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                        QStringLiteral("Il n'y a aucune catégorie : créez-en dans « Comptes et catégories… »."));
        return;
    }
    // The dialog writes to the database itself, so Accepted means the rule has already been saved.
    frmModifierRegle editeur(bd, boites, categories, std::move(existante), this);
    if (editeur.exec() != QDialog::Accepted) return;
    Form_Load();
}

void frmReglesCategories::cmdAjouter_Click() { editer(std::nullopt); }

void frmReglesCategories::cmdModifier_Click() {
    const int r = choisie();
    // The rule is passed as a copy, so the dialog does not depend on regles, which the reload
    // replaces.
    if (r >= 0) editer(regles[static_cast<std::size_t>(r)]);
}

void frmReglesCategories::cmdSupprimer_Click() {
    const int r = choisie();
    if (r < 0) return;
    // Copied so that the question and the deletion concern the same rule, whatever happens to
    // regles while the box is open.
    const RegleCategorie regle = regles[static_cast<std::size_t>(r)];
    // The condition and the category name go in through one arg call, which fills both places in a
    // single pass; a "%3" typed in a rule's text is therefore left as it is.
    if (!boites.DemanderOuiNon(this, QStringLiteral("Confirmation"),
                               QStringLiteral("Êtes-vous sûr de vouloir supprimer la règle n° %1 (si les détails %2 → %3) ?\n\n"
                                              "Les catégories déjà données restent aux transactions.")
                                   .arg(r + 1)
                                   .arg(TexteConditionRegle(regle), nomCategorie(regle.idCategorie))))
        return;
    try {
        SupprimerRegleCategorie(bd.base(), regle.id);
    } catch (const Refus &e) {
        AfficherRefus(boites, this, QStringLiteral("La règle n'a pas été supprimée"), e);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("La règle n'a pas été supprimée"), e);
    }
    // Runs after a failure too, so the list returns to the real content of the file. After a
    // success the deleted id is not found again and no row is selected.
    Form_Load();
}

// sens is -1 to go up and 1 to go down. There is no check here against the ends of the list: the
// buttons are greyed out there by selectionChangee. After the reload the selection follows the
// rule by its id, so repeated clicks keep moving the same one.
void frmReglesCategories::deplacer(int sens) {
    const int r = choisie();
    if (r < 0) return;
    try {
        DeplacerRegleCategorie(bd.base(), regles[static_cast<std::size_t>(r)].id, sens);
    } catch (const Refus &e) {
        AfficherRefus(boites, this, QStringLiteral("La règle n'a pas été déplacée"), e);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("La règle n'a pas été déplacée"), e);
    }
    Form_Load();
}

void frmReglesCategories::cmdMonter_Click() { deplacer(-1); }
void frmReglesCategories::cmdDescendre_Click() { deplacer(1); }

// The first pass only counts, so the user sees what each rule would fill before anything is
// written. The write then works from the file again and not from that count, so its own total is
// the one reported at the end.
void frmReglesCategories::cmdAppliquer_Click() {
    ApplicationRegles prevue;
    try {
        prevue = CompterApplicationRegles(bd.base());
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Les transactions n'ont pas pu être lues"), e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Les règles n'ont pas été appliquées"), r);
        return;
    }
    if (prevue.total == 0) {
        boites.Afficher(this, BoitesMessages::Icone::Information, QStringLiteral("Information"),
                        QStringLiteral("Aucune transaction sans catégorie ne convient à une règle."));
        return;
    }
    QStringList lignes;
    // The counts are matched to the rules by rank. Both sizes bound the loop because regles dates
    // from the last load whereas the counts have just come from the database.
    for (std::size_t k = 0; k < regles.size() && k < prevue.parRegle.size(); ++k) {
        // Rules that would fill nothing are left out of the question, but the others keep their
        // real rank: with counts 0, 4, 0, 1 the lines shown are n° 2 and n° 4.
        if (prevue.parRegle[k] == 0) continue;
        lignes << QStringLiteral("n° %1, %2 → %3 : %4 transaction%5")
                      .arg(k + 1)
                      .arg(TexteConditionRegle(regles[k]), nomCategorie(regles[k].idCategorie))
                      .arg(prevue.parRegle[k])
                      .arg(prevue.parRegle[k] > 1 ? QStringLiteral("s") : QString());
    }
    // The total is at least 1 here, 0 having been dealt with above, so two wordings are enough.
    const QString total = prevue.total > 1 ? QStringLiteral("%1 transactions sans catégorie recevraient").arg(prevue.total)
                                           : QStringLiteral("1 transaction sans catégorie recevrait");
    if (!boites.DemanderOuiNon(this, QStringLiteral("Confirmation"),
                               QStringLiteral("%1 celle d'une règle :\n\n%2\n\nLes transactions qui ont déjà une "
                                              "catégorie ne changent pas. Les écrire ?")
                                   .arg(total, lignes.join(u'\n'))))
        return;
    ApplicationRegles faite;
    try {
        faite = AppliquerReglesCategories(bd.base());
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Aucune catégorie n'a été écrite"), e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Aucune catégorie n'a été écrite"), r);
        return;
    }
    // Called before the final box, so the callback has already run while the user reads the
    // result. The callback is optional, and calling an empty std::function would throw. The rules
    // themselves have not changed, so the list is not reloaded.
    if (apresEcriture) apresEcriture();
    boites.Afficher(this, BoitesMessages::Icone::Information, QStringLiteral("Information"),
                    faite.total > 1 ? QStringLiteral("%1 transactions ont reçu une catégorie.").arg(faite.total)
                    : faite.total == 1 ? QStringLiteral("1 transaction a reçu une catégorie.")
                                       : QStringLiteral("Aucune transaction n'a reçu de catégorie (le fichier a changé "
                                                        "entre-temps)."));
}

// ---------------------------------------------------------------- une règle

frmModifierRegle::frmModifierRegle(ModBD &bd_, BoitesMessages &boites_, const std::vector<Entree> &categories,
                                   std::optional<RegleCategorie> existante_, QWidget *parent)
    : QDialog(parent), bd(bd_), boites(boites_), existante(std::move(existante_)) {
    // From here on, existante is the member: the parameter existante_ has been moved from. Whether
    // it holds a rule decides between editing and adding, here and in cmdOK_Click.
    setWindowTitle(existante ? QStringLiteral("Modifier une règle") : QStringLiteral("Ajouter une règle"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(470, 250);

    Etiquette(this, QStringLiteral("Si les détails :"), QRect(12, 14, 120, 22));
    optContient = new QRadioButton(QStringLiteral("&contiennent le texte"), this);
    optContient->setGeometry(140, 14, 170, 22);
    optMotif = new QRadioButton(QStringLiteral("correspondent au &motif"), this);
    optMotif->setGeometry(140, 38, 200, 22);
    // The group makes the two choices exclusive by itself, without relying on their sharing a
    // parent. It is owned by the dialog.
    auto *groupe = new QButtonGroup(this);
    groupe->addButton(optContient);
    groupe->addButton(optMotif);
    txtTexte = new QLineEdit(this);
    txtTexte->setGeometry(140, 64, 318, 24);
    txtTexte->setToolTip(QStringLiteral("Texte : cherché sans égard à la casse ni aux accents. Motif : une expression "
                                        "régulière (« ^CB\\s+CARREFOUR »), sans égard à la casse"));

    Etiquette(this, QStringLiteral("Type :"), QRect(12, 100, 120, 22));
    cboType = new QComboBox(this);
    cboType->setGeometry(140, 98, 150, 24);
    // The order matters: index 1 is a deposit and 2 a withdrawal, both when the fields are filled
    // below and when cmdOK_Click reads them back.
    cboType->addItems({QStringLiteral("Tous"), kDepot, kRetrait});

    Etiquette(this, QStringLiteral("Montant de :"), QRect(12, 134, 120, 22));
    txtMontantMin = new QLineEdit(this);
    txtMontantMin->setGeometry(140, 132, 100, 24);
    txtMontantMin->setAlignment(Qt::AlignRight);
    txtMontantMin->setToolTip(QStringLiteral("Vide : aucun minimum"));
    Etiquette(this, QStringLiteral("$   à :"), QRect(246, 134, 50, 22));
    txtMontantMax = new QLineEdit(this);
    txtMontantMax->setGeometry(300, 132, 100, 24);
    txtMontantMax->setAlignment(Qt::AlignRight);
    txtMontantMax->setToolTip(QStringLiteral("Vide : aucun maximum"));
    Etiquette(this, QStringLiteral("$"), QRect(406, 134, 20, 22));

    Etiquette(this, QStringLiteral("Alors la catégorie :"), QRect(12, 170, 126, 22));
    cboCategorie = new QComboBox(this);
    cboCategorie->setGeometry(140, 168, 318, 24);
    // The id travels as item data, so two categories with the same name would still be told apart.
    // The list is used only here; the dialog keeps no reference to it.
    for (const Entree &e : categories) cboCategorie->addItem(e.nom, e.id);

    cmdOK = Bouton(this, QStringLiteral("OK"), QRect(262, 212, 94, 26));
    cmdAnnuler = Bouton(this, QStringLiteral("Annuler"), QRect(364, 212, 94, 26));
    connect(cmdOK, &QPushButton::clicked, this, &frmModifierRegle::cmdOK_Click);
    connect(cmdAnnuler, &QPushButton::clicked, this, &QDialog::reject);

    // Default for a new rule; an existing one replaces it just below.
    optContient->setChecked(true);
    if (existante) {
        (existante->genre == GenreRegle::Motif ? optMotif : optContient)->setChecked(true);
        txtTexte->setText(existante->texte);
        cboType->setCurrentIndex(existante->type == kDepot ? 1 : existante->type == kRetrait ? 2 : 0);
        // Back from ten-thousandths to the amount as typed: 105000 gives 10.5. A bound that is
        // absent leaves its field empty, which cmdOK_Click reads as no limit.
        if (existante->montantMin) txtMontantMin->setText(TexteMontantSaisie(static_cast<double>(*existante->montantMin) / 10000.0));
        if (existante->montantMax) txtMontantMax->setText(TexteMontantSaisie(static_cast<double>(*existante->montantMax) / 10000.0));
        if (existante->idCategorie) {
            const int p = cboCategorie->findData(static_cast<int>(*existante->idCategorie));
            // findData gives -1 when the category is not in the list; passing that on would clear
            // the selection.
            if (p >= 0) cboCategorie->setCurrentIndex(p);
        }
    }
    setTabOrder(optContient, optMotif);
    setTabOrder(optMotif, txtTexte);
    setTabOrder(txtTexte, cboType);
    setTabOrder(cboType, txtMontantMin);
    setTabOrder(txtMontantMin, txtMontantMax);
    setTabOrder(txtMontantMax, cboCategorie);
    setTabOrder(cboCategorie, cmdOK);
    setTabOrder(cmdOK, cmdAnnuler);
    txtTexte->setFocus();
}

// Builds a whole rule from the fields, then adds or replaces it. The dialog closes only once the
// write has succeeded; otherwise it stays open with what was typed.
void frmModifierRegle::cmdOK_Click() {
    RegleCategorie r;
    // 0 for a rule that does not exist yet; an edit keeps its id so that the same rule is
    // replaced.
    r.id = existante ? existante->id : 0;
    r.genre = optMotif->isChecked() ? GenreRegle::Motif : GenreRegle::Contient;
    r.texte = txtTexte->text();
    r.type = cboType->currentIndex() == 1 ? kDepot : cboType->currentIndex() == 2 ? kRetrait : QString();
    // Returns true when the field can be accepted. An empty field is accepted and leaves sortie
    // unset, which differs from a bound of 0. Text that cannot be read, or a number that cannot be
    // converted to ten-thousandths, shows a box and puts the focus back on the field.
    const auto borne = [&](QLineEdit *champ, std::optional<std::int64_t> &sortie, const QString &nom) {
        const QString t = champ->text().trimmed();
        if (t.isEmpty()) return true;
        double v = 0;
        if (!LireMontant(t, v) || !VersMonnaie(v).valide) {
            boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                            QStringLiteral("Le montant %1 n'est pas numérique.").arg(nom));
            champ->setFocus();
            return false;
        }
        sortie = VersMonnaie(v).dixMilliemes;
        return true;
    };
    // The maximum is not examined if the minimum is wrong, so one error box appears at a time.
    if (!borne(txtMontantMin, r.montantMin, QStringLiteral("minimum")) ||
        !borne(txtMontantMax, r.montantMax, QStringLiteral("maximum")))
        return;
    if (cboCategorie->currentIndex() >= 0) r.idCategorie = cboCategorie->currentData().toLongLong();
    try {
        if (existante) ModifierRegleCategorie(bd.base(), r);
        else AjouterRegleCategorie(bd.base(), r);
    } catch (const Refus &e) {
        AfficherRefus(boites, this, QStringLiteral("La règle n'a pas été enregistrée"), e);
        // A refusal sends the focus to the rule's text; a database failure leaves it where it was.
        txtTexte->setFocus();
        return;
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("La règle n'a pas été enregistrée"), e);
        return;
    }
    accept();
}

}  // namespace kesmar
