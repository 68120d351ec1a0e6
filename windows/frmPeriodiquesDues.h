// SPDX-License-Identifier: GPL-3.0-or-later
// « Opérations périodiques dues » : chaque occurrence arrivée à échéance sur sa ligne, avec sa
// date, toutes cochées. « Enregistrer » écrit les cochées et saute pour de bon les décochées,
// en une écriture ; « Plus tard » n'écrit rien (elles seront proposées de nouveau).
#pragma once

#include "boites.h"
#include "modBD.h"
#include "periodiques.h"

#include <QDate>
#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kesmar {

class frmPeriodiquesDues : public QDialog {
    Q_OBJECT
public:
    frmPeriodiquesDues(ModBD &bd, BoitesMessages &boites, std::function<void()> apresEcriture,
                       QWidget *parent = nullptr);
    ~frmPeriodiquesDues() override;

    // Lit les occurrences dues jusqu'au jour donné (compris) ; renvoie leur nombre. Lève ErreurBD ou Refus.
    int Form_Load(const QDate &jour);

    QLabel *lblExplication, *lblNombre;
    QTreeWidget *lstDues;
    QPushButton *cmdPlusTard, *cmdEnregistrer;
    std::vector<Due> dues;  // dans l'ordre des lignes

public slots:
    void cmdEnregistrer_Click();

private:
    void compter();

    ModBD &bd;
    BoitesMessages &boites;
    std::function<void()> apresEcriture;
};

// Les occurrences dues jusqu'au jour donné, dans la boîte, s'il y en a. Une écriture faite
// appelle apresEcriture : la fenêtre qui l'ouvre se relit (la boîte ne la connaît pas).
void ProposerPeriodiquesDues(ModBD &bd, BoitesMessages &boites, QWidget *parent,
                             const std::function<void()> &apresEcriture, const QDate &jour);

}  // namespace kesmar
