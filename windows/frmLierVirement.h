// SPDX-License-Identifier: GPL-3.0-or-later
// « Lier en virement… » : les lignes d'autres comptes qui peuvent former un virement avec une
// ligne de la liste (même montant, type opposé, à quelques jours), la plus proche d'abord.
// « Lier » n'écrit que le lien ; les deux transactions ne changent pas.
#pragma once

#include "boites.h"
#include "modBD.h"
#include "virements.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kesmar {

class frmLierVirement : public QDialog {
    Q_OBJECT
public:
    frmLierVirement(ModBD &bd, BoitesMessages &boites, std::int64_t indexTransaction, QWidget *parent = nullptr);

    // Lit les propositions. Faux si rien n'est à proposer : une boîte l'a dit, le dialogue ne
    // doit pas être montré.
    bool Form_Load();

    QLabel *lblQuestion;
    QTreeWidget *lstPropositions;
    QPushButton *cmdAnnuler, *cmdLier;

public slots:
    void cmdLier_Click();

private:
    ModBD &bd;
    BoitesMessages &boites;
    std::int64_t indexTransaction;
    bool estRetrait = false;
    std::vector<PropositionLien> propositions;
};

}  // namespace kesmar
