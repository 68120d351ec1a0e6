// SPDX-License-Identifier: GPL-3.0-or-later
// Fenêtre « Exporter » : un compte et une année choisis, puis un fichier CSV écrit pour un
// tableur (« ; », virgule décimale) ou pour un programme (« , », point décimal).
#pragma once

#include "boites.h"
#include "dialoguesFichier.h"
#include "modBD.h"

#include <QDate>
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace kesmar {

class frmExporter : public QDialog {
    Q_OBJECT
public:
    // aujourdhui : la date du nom proposé (kesmar-AAAA-MM-JJ.csv).
    frmExporter(ModBD &bd, BoitesMessages &boites, DialoguesFichier &dialogues, QWidget *parent = nullptr,
                QDate aujourdhui = QDate::currentDate());

    // Les comptes et les années du fichier ; faux si le fichier n'a pu être lu (une boîte l'a dit).
    bool Form_Load();

    // Les formes offertes par le dialogue, dans cet ordre.
    static QStringList Filtres();

    // Contrôles, sous leurs noms.
    QLabel *Label1, *Label2;
    QComboBox *cboCompte, *cboAnnee;
    QPushButton *cmdExporter, *cmdAnnuler;

public slots:
    void cmdExporter_Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    ModBD &bd;
    BoitesMessages &boites;
    DialoguesFichier &dialogues;
    QDate aujourdhui;
};

}  // namespace kesmar
