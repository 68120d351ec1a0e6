// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmPeriodiques.h"

#include "frmModifierPeriodique.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include <map>

namespace kesmar {

namespace {

// Shows the recurring operations in a modal list and lets the user add, edit or delete them. The
// vector periodiques and the rows of the tree are filled together in Form_Load, so the index of a
// row is also the index of its operation, and the button handlers depend on that match. A
// successful change sets modifiee_ and calls Form_Load again, which rebuilds the list from the
// database instead of patching the rows. The constructor only builds the widgets, so Form_Load has
// to be called before there is anything to show.
enum Colonne { ColDetails, ColCompte, ColMontant, ColRythme, ColProchaine };

}  // namespace

// The pair \r\n is replaced before the single characters, so a Windows line break gives one space
// and not two: "a\r\nb" becomes "a b".
QString DetailsSurUneLigne(const QString &details) {
    QString t = details;
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    return t;
}

frmPeriodiques::frmPeriodiques(ModBD &bd_, BoitesMessages &boites_, const QDate &jour_, QWidget *parent)
    : QDialog(parent), bd(bd_), boites(boites_), jour(jour_) {
    setWindowTitle(QStringLiteral("Opérations périodiques"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(760, 330);

    lstPeriodiques = new QTreeWidget(this);
    lstPeriodiques->setGeometry(12, 12, 616, 306);
    lstPeriodiques->setRootIsDecorated(false);
    lstPeriodiques->setUniformRowHeights(true);
    lstPeriodiques->setAllColumnsShowFocus(true);
    lstPeriodiques->setSelectionMode(QAbstractItemView::SingleSelection);
    lstPeriodiques->setHeaderLabels({QStringLiteral("Détails"), QStringLiteral("Compte"), QStringLiteral("Montant"),
                                     QStringLiteral("Rythme"), QStringLiteral("Prochaine date")});
    lstPeriodiques->headerItem()->setTextAlignment(ColMontant, Qt::AlignRight | Qt::AlignVCenter);
    lstPeriodiques->header()->setStretchLastSection(false);
    const int largeurs[] = {176, 110, 78, 160, 88};
    // The widths add up to 612 for a list 616 wide, and the last section does not stretch, so a
    // wider column has to be paid for by another one.
    for (int c = 0; c < 5; ++c) lstPeriodiques->setColumnWidth(c, largeurs[c]);

    cmdAjouter = Bouton(this, QStringLiteral("&Ajouter…"), QRect(640, 12, 108, 26));
    cmdModifier = Bouton(this, QStringLiteral("&Modifier…"), QRect(640, 46, 108, 26));
    cmdSupprimer = Bouton(this, QStringLiteral("&Supprimer"), QRect(640, 80, 108, 26));
    cmdFermer = Bouton(this, QStringLiteral("&Fermer"), QRect(640, 292, 108, 26));

    connect(cmdAjouter, &QPushButton::clicked, this, &frmPeriodiques::cmdAjouter_Click);
    connect(cmdModifier, &QPushButton::clicked, this, &frmPeriodiques::cmdModifier_Click);
    connect(cmdSupprimer, &QPushButton::clicked, this, &frmPeriodiques::cmdSupprimer_Click);
    // Closing is a plain accept: additions, edits and deletions are written as they happen, so
    // nothing is pending here.
    connect(cmdFermer, &QPushButton::clicked, this, &QDialog::accept);
    connect(lstPeriodiques, &QTreeWidget::itemDoubleClicked, this, &frmPeriodiques::cmdModifier_Click);
    connect(lstPeriodiques, &QTreeWidget::itemSelectionChanged, this, &frmPeriodiques::selectionChangee);
    // Must come after the buttons are created, since it disables Modifier and Supprimer while no
    // row is selected.
    selectionChangee();
}

frmPeriodiques::~frmPeriodiques() = default;

bool frmPeriodiques::Form_Load() {
    // The id of the selected row is read before periodiques is replaced, while rows and vector
    // still match. Zero stands for no selection. A current item can exist without being selected,
    // hence the double test.
    const std::int64_t choisie = lstPeriodiques->currentItem() && lstPeriodiques->currentItem()->isSelected()
                                     ? periodiques[lstPeriodiques->indexOfTopLevelItem(lstPeriodiques->currentItem())].id
                                     : 0;
    std::vector<Entree> comptes;
    try {
        periodiques = LirePeriodiques(bd.base());
        comptes = bd.LireComptes();
    } catch (const ErreurBD &e) {
        // LirePeriodiques may have succeeded before LireComptes threw, so the vector and the tree
        // are both emptied to stay aligned.
        periodiques.clear();
        lstPeriodiques->clear();
        selectionChangee();
        AfficherErreurBD(boites, this, QStringLiteral("Les opérations périodiques n'ont pas pu être lues"), e);
        return false;
    } catch (const Refus &r) {
        periodiques.clear();
        lstPeriodiques->clear();
        selectionChangee();
        AfficherRefus(boites, this, QStringLiteral("Les opérations périodiques n'ont pas pu être lues"), r);
        return false;
    }
    std::map<int, QString> noms;
    for (const Entree &e : comptes) noms.emplace(e.id, e.nom);
    lstPeriodiques->clear();
    for (const Periodique &p : periodiques) {
        // Giving the tree as parent appends the row and hands its ownership to the tree; row i
        // therefore shows periodiques[i].
        auto *ligne = new QTreeWidgetItem(lstPeriodiques);
        ligne->setText(ColDetails, DetailsSurUneLigne(p.details));
        ligne->setToolTip(ColDetails, p.details);
        const auto nom = noms.find(p.idCompte);
        ligne->setText(ColCompte, nom != noms.end() ? nom->second : QStringLiteral("(compte disparu)"));
        ligne->setText(ColMontant, TexteMontantSigne(p));
        ligne->setTextAlignment(ColMontant, Qt::AlignRight | Qt::AlignVCenter);
        ligne->setText(ColRythme, p.valide ? TexteRythme(p.rythme, p.ancre) : QStringLiteral("(règle illisible)"));
        const QDate prochaine = p.Prochaine();
        ligne->setText(ColProchaine, prochaine.isValid() ? DateDuJour(prochaine) : QStringLiteral("terminée"));
        // Puts the selection back by id, since positions may have moved. If the operation is gone,
        // no row matches and the buttons end up disabled.
        if (p.id == choisie) lstPeriodiques->setCurrentItem(ligne);
    }
    selectionChangee();
    return true;
}

void frmPeriodiques::selectionChangee() {
    const bool une = lstPeriodiques->currentItem() && lstPeriodiques->currentItem()->isSelected();
    cmdModifier->setEnabled(une);
    cmdSupprimer->setEnabled(une);
}

// An empty optional opens the editor for a new operation, a filled one for an existing operation.
// If the editor fails to load or is cancelled, the list and modifiee_ stay as they were.
void frmPeriodiques::editer(std::optional<Periodique> existante) {
    frmModifierPeriodique editeur(bd, boites, std::move(existante), jour, this);
    if (!editeur.Form_Load()) return;
    if (editeur.exec() != QDialog::Accepted) return;
    modifiee_ = true;
    Form_Load();
}

void frmPeriodiques::cmdAjouter_Click() { editer(std::nullopt); }

void frmPeriodiques::cmdModifier_Click() {
    QTreeWidgetItem *ligne = lstPeriodiques->currentItem();
    if (!ligne || !ligne->isSelected()) return;
    // The operation is copied into the optional, so it survives Form_Load replacing the vector at
    // the end of editer.
    editer(periodiques[lstPeriodiques->indexOfTopLevelItem(ligne)]);
}

void frmPeriodiques::cmdSupprimer_Click() {
    QTreeWidgetItem *ligne = lstPeriodiques->currentItem();
    if (!ligne || !ligne->isSelected()) return;
    const Periodique p = periodiques[lstPeriodiques->indexOfTopLevelItem(ligne)];
    // An operation without details is named by its rhythm, so that the question still says what
    // will be deleted.
    if (!boites.DemanderOuiNon(this, QStringLiteral("Confirmation"),
                               QStringLiteral("Êtes-vous sûr de vouloir supprimer l'opération périodique « %1 » ?\n\n"
                                              "Les transactions déjà écrites restent dans le registre.")
                                   .arg(p.details.isEmpty() ? TexteRythme(p.rythme, p.ancre) : DetailsSurUneLigne(p.details))))
        return;
    try {
        SupprimerPeriodique(bd.base(), p.id);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("L'opération périodique n'a pas été supprimée"), e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("L'opération périodique n'a pas été supprimée"), r);
        return;
    }
    modifiee_ = true;
    Form_Load();
}

}  // namespace kesmar
