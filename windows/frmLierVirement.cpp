// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmLierVirement.h"

#include "montants.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace kesmar {

// Lets the user choose the transaction that forms a transfer with a given one, then writes the
// link between the two. The constructor only builds the controls; Form_Load reads the given
// transaction and its candidates, and must return true before the dialog is shown. The rows follow
// the order of propositions, so cmdLier_Click can use a row number as an index into that vector.
// estRetrait, set by Form_Load, decides both the wording and which id is passed first when
// linking. The dialog is accepted only after the link call has returned without an exception.
frmLierVirement::frmLierVirement(ModBD &bd_, BoitesMessages &boites_, std::int64_t index, QWidget *parent)
    : QDialog(parent), bd(bd_), boites(boites_), indexTransaction(index) {
    setWindowTitle(QStringLiteral("Lier en virement"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(Twips(0, 0, 7200, 3600).size());
    lblQuestion = Etiquette(this, QString(), Twips(120, 120, 6960, 495));
    lblQuestion->setWordWrap(true);
    lstPropositions = new QTreeWidget(this);
    lstPropositions->setGeometry(Twips(120, 720, 6960, 2160));
    lstPropositions->setHeaderLabels(
        {QStringLiteral("Date"), QStringLiteral("Compte"), QStringLiteral("Montant"), QStringLiteral("Détails")});
    lstPropositions->setRootIsDecorated(false);
    lstPropositions->setAllColumnsShowFocus(true);
    lstPropositions->setSelectionMode(QAbstractItemView::SingleSelection);
    lstPropositions->header()->setStretchLastSection(true);
    // Widths are in twips like the other positions, so only the width of the converted rectangle
    // is used. Column 3 has no entry because the last section stretches over the remaining space.
    for (const auto &[c, t] : {std::pair{0, 1000}, std::pair{1, 1800}, std::pair{2, 1400}})
        lstPropositions->setColumnWidth(c, Twips(0, 0, t, 0).width());
    cmdAnnuler = Bouton(this, QStringLiteral("Annuler"), Twips(4800, 3060, 1095, 375));
    cmdLier = Bouton(this, QStringLiteral("&Lier"), Twips(5985, 3060, 1095, 375));
    connect(cmdAnnuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdLier, &QPushButton::clicked, this, &frmLierVirement::cmdLier_Click);
    connect(lstPropositions, &QTreeWidget::itemDoubleClicked, this, &frmLierVirement::cmdLier_Click);
}

bool frmLierVirement::Form_Load() {
    std::optional<TransactionLue> t;
    try {
        t = bd.LireTransaction(static_cast<int>(indexTransaction));
        propositions = PropositionsDeLien(bd, indexTransaction);
    } catch (const Refus &r) {
        // The dialog is not on screen yet, so the boxes of this method take its parent window as
        // their own parent.
        boites.Afficher(parentWidget(), BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"), r.phrase());
        return false;
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, parentWidget(), QStringLiteral("Les transactions n'ont pas pu être lues"), e);
        return false;
    }
    // The type is compared only if it is stored as text; otherwise estRetrait stays false and the
    // line is treated as a deposit.
    estRetrait = t && t->type.estTexte() && t->type.versTexte() == kRetrait;
    const QString montant = TexteMontant(t ? t->montant.versDouble() : 0.0);
    if (propositions.empty()) {
        boites.Afficher(parentWidget(), BoitesMessages::Icone::Information, QStringLiteral("Information"),
                        QStringLiteral("Aucune transaction d'un autre compte ne peut former un virement avec celle-ci "
                                       "(%1 de %2, à %3 jours au plus du %4, pas encore lié).")
                            .arg(estRetrait ? QStringLiteral("un dépôt") : QStringLiteral("un retrait"), montant,
                                 QString::number(kJoursLien), t->date.versTexte()));
        return false;
    }
    lblQuestion->setText(estRetrait ? QStringLiteral("Retrait de %1 du %2 : choisissez le dépôt qui va avec.")
                                          .arg(montant, t->date.versTexte())
                                    : QStringLiteral("Dépôt de %1 du %2 : choisissez le retrait qui va avec.")
                                          .arg(montant, t->date.versTexte()));
    for (const PropositionLien &p : propositions) {
        // simplified() turns line breaks and runs of spaces into single spaces, so details typed
        // over several lines fit on one row.
        auto *l = new QTreeWidgetItem(lstPropositions, {p.date.versTexte(), p.nomCompte, TexteMontant(p.montant.versDouble()),
                                                        p.details.versTexte().simplified()});
        l->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    lstPropositions->setCurrentItem(lstPropositions->topLevelItem(0));
    lstPropositions->setFocus();
    return true;
}

void frmLierVirement::cmdLier_Click() {
    // Without a current item the index is -1 and the click does nothing.
    const int k = lstPropositions->indexOfTopLevelItem(lstPropositions->currentItem());
    if (k < 0 || k >= static_cast<int>(propositions.size())) return;
    const std::int64_t autre = propositions[static_cast<std::size_t>(k)].indexTransaction;
    try {
        // The withdrawal goes first and the deposit second, whichever one the dialog was opened
        // on. Opened on deposit 12 with withdrawal 40 chosen, the call gets 40, then 12.
        if (estRetrait) LierVirement(bd, indexTransaction, autre);
        else LierVirement(bd, autre, indexTransaction);
    } catch (const Refus &r) {
        // The dialog stays open after a refusal or a database error, so another row can be tried.
        boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"), r.phrase());
        return;
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Le virement n'a pas été lié"), e);
        return;
    }
    accept();
}

}  // namespace kesmar
