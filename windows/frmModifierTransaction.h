// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogue de modification : change ou supprime la transaction indexTransactionCourante.
// Accepté (exec() == Accepted) quand OK a écrit ou supprimé : la liste doit alors être refaite.
#pragma once

#include "boites.h"
#include "modBD.h"
#include "rapprochement.h"
#include "virements.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kesmar {

class frmModifierTransaction : public QDialog {
    Q_OBJECT
public:
    frmModifierTransaction(ModBD &bd, BoitesMessages &boites, QWidget *parent = nullptr);
    ~frmModifierTransaction() override;

    // Chargement : ChargerTransaction(indexTransactionCourante). Faux si la base n'a pu être lue
    // (une boîte « Erreur » l'a dit) : le dialogue ne doit pas être montré.
    bool Form_Load();
    // Remplit les champs et les sélecteurs ; chaque sélecteur garde les ids de ses entrées.
    bool ChargerTransaction(int indexTransaction);

    // Contrôles, sous leurs noms.
    QGroupBox *Frame1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    QLineEdit *txtDateTransaction;
    QPlainTextEdit *txtDetailsTransaction;
    QRadioButton *optDepot, *optRetrait;
    QLineEdit *txtMontantTransaction;
    QComboBox *cboCompte, *cboCategorie;
    QCheckBox *chkDelTransaction;
    QPushButton *cmdAnnuler, *cmdOK;
    // « Virement avec le compte … » : montré seulement pour une moitié de virement.
    QLabel *lblVirement;

public slots:
    void txtDateTransaction_KeyUp(int KeyCode);
    void cmdAnnuler_Click();
    void cmdOK_Click();

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Le texte enregistré est montré en entier ; la limite de 10 caractères vaut pour la frappe.
    void afficherDate(const QString &texte);
    void erreur(const QString &message);
    // Une transaction rapprochée n'est changée qu'après une question ; faux si la réponse est
    // « Non » (le dialogue reste alors ouvert).
    bool accepterSiRapprochee();
    // Même question pour l'autre côté d'un virement, quand c'est lui qui est rapproché.
    bool accepterSiAutreRapprochee();
    // Une moitié de virement : « Les deux », « Celle-ci seulement » ou « Annuler » ; faux pour Annuler.
    bool supprimerVirement(int indexTransaction);

    ModBD &bd;
    BoitesMessages &boites;
    bool transactionTrouvee = false;
    std::optional<Rapprochement> rapprochementCharge;  // celui dont la transaction fait partie
    std::optional<AutreMoitie> autreMoitie;            // l'autre côté, pour une moitié de virement
    std::optional<Rapprochement> rapprochementAutre;   // celui dont l'autre côté fait partie
    bool compteAbsent = false;  // le compte de la transaction n'est plus dans le fichier
    // Ce que OK réécrit tel quel tant que l'utilisateur n'y touche pas : un type autre que
    // « Dépôt » ou « Retrait » (aucune option cochée), une catégorie qui n'existe plus (entrée
    // « (catégorie n° 7 absente) » du sélecteur, à la position posCategorieAbsente).
    std::optional<Valeur> typeGarde;
    std::optional<Valeur> categorieGardee;
    int posCategorieAbsente = -1;
    bool echapDansDate = false;
};

}  // namespace kesmar
