// SPDX-License-Identifier: GPL-3.0-or-later
// Éditeur d'une opération périodique : ajoute une nouvelle opération, ou modifie celle qu'on
// lui donne. Mêmes règles de date et de montant que la fenêtre principale, mêmes messages.
// Accepté (exec() == Accepted) quand OK a écrit.
#pragma once

#include "boites.h"
#include "modBD.h"
#include "periodiques.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kesmar {

class frmModifierPeriodique : public QDialog {
    Q_OBJECT
public:
    // existante absente : ajout, avec le jour donné comme première date.
    frmModifierPeriodique(ModBD &bd, BoitesMessages &boites, std::optional<Periodique> existante,
                          const QDate &jour, QWidget *parent = nullptr);
    ~frmModifierPeriodique() override;

    // Remplit les sélecteurs et les champs ; faux si la base n'a pu être lue (une boîte l'a dit).
    bool Form_Load();

    // Contrôles, sous leurs noms.
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label11;
    QPlainTextEdit *txtDetailsTransaction;
    QRadioButton *optDepot, *optRetrait;
    QLineEdit *txtMontantTransaction;
    QComboBox *cboCompte, *cboCategorie;
    QComboBox *cboVirementVers;  // « Virement vers : » : vide, ou le compte qui reçoit chaque retrait
    QLineEdit *txtNbUnites;
    QComboBox *cboUnite;
    QLineEdit *txtDateProchaine;
    QLabel *lblRythme;
    QRadioButton *optSansFin, *optDateFin, *optNbFin;
    QLineEdit *txtDateFin, *txtNbFin;
    QPushButton *cmdAnnuler, *cmdOK;

public slots:
    void cmdOK_Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void montrerRythme();
    bool lireRythme(Rythme &r) const;

    ModBD &bd;
    BoitesMessages &boites;
    std::optional<Periodique> existante;
    QDate jour;
};

}  // namespace kesmar
