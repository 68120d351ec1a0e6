// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmModifierPeriodique.h"

#include "montants.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kesmar {

namespace {

// Creates a periodic operation, or edits one when existante holds a value. The constructor builds
// the controls; Form_Load then fills the account and category lists and, when editing, the current
// values, and it must return true before the dialog is used. While the user types, montrerRythme
// shows the rhythm in words. cmdOK_Click checks the fields, reports the problems together in one
// box, and writes only when there are none. The parsing helpers throw nothing for bad text: they
// return a null date or 0, which their callers test.
constexpr int kLongueurDate = 10;

// The text must pass DateValide before it is converted; otherwise the result is a null QDate,
// which callers detect with isValid().
QDate lireDate(const QString &texte) {
    return DateValide(texte) ? QDate::fromString(texte, QStringLiteral("yyyy-MM-dd")) : QDate();
}

// Un entier positif tapé (sans signe, sans décimale) ; 0 si le texte n'en est pas un.
std::int64_t lireEntier(const QString &texte, std::int64_t max) {
    const QString t = texte.trimmed();
    // Nine digits at most keeps the value far below the limits of the conversion, and also lets
    // lireRythme narrow it to int without loss. Leading zeros count towards the nine.
    if (t.isEmpty() || t.size() > 9) return 0;
    // Comparing with the characters 0 to 9 refuses signs, decimal points, inner spaces and digits
    // of other scripts, so "+5" and "2.5" both give 0.
    for (QChar c : t)
        if (c < u'0' || c > u'9') return 0;
    const std::int64_t n = t.toLongLong();
    // A number above max becomes 0 instead of being cut down to max: with max 999999, "1000000"
    // gives 0. A typed "0" gives the same result, so callers simply require at least 1.
    return n <= max ? n : 0;
}

// The length limit only stops extra typing; whether the text is a real date is checked later by
// lireDate.
QLineEdit *champDate(QWidget *parent, QRect r) {
    auto *t = new QLineEdit(parent);
    t->setGeometry(r);
    t->setMaxLength(kLongueurDate);
    t->setToolTip(QStringLiteral("AAAA-MM-JJ"));
    return t;
}

}  // namespace

// No data is read here because reading can fail and a constructor has no result to return; the two
// data lists stay empty until Form_Load.
frmModifierPeriodique::frmModifierPeriodique(ModBD &bd_, BoitesMessages &boites_, std::optional<Periodique> existante_,
                                             const QDate &jour_, QWidget *parent)
    : QDialog(parent), bd(bd_), boites(boites_), existante(std::move(existante_)), jour(jour_) {
    setWindowTitle(existante ? QStringLiteral("Modifier une opération périodique")
                             : QStringLiteral("Ajouter une opération périodique"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(436, 366);

    Label1 = Etiquette(this, QStringLiteral("Détails :"), QRect(12, 14, 110, 18));
    Label2 = Etiquette(this, QStringLiteral("(optionnel)"), QRect(12, 32, 110, 18));
    txtDetailsTransaction = new QPlainTextEdit(this);
    txtDetailsTransaction->setGeometry(126, 12, 298, 48);
    txtDetailsTransaction->setToolTip(QStringLiteral("Informations sur la transaction (optionnel)"));
    // By default this editor would insert a tab character; here Tab moves on to the next control
    // instead.
    txtDetailsTransaction->setTabChangesFocus(true);

    Label3 = Etiquette(this, QStringLiteral("Type de transaction :"), QRect(12, 70, 110, 20));
    optDepot = new QRadioButton(QStringLiteral("Dépôt"), this);
    optDepot->setGeometry(126, 70, 70, 20);
    optDepot->setChecked(true);
    optRetrait = new QRadioButton(QStringLiteral("Retrait"), this);
    optRetrait->setGeometry(206, 70, 80, 20);

    Label4 = Etiquette(this, QStringLiteral("Montant :"), QRect(12, 100, 110, 20));
    // This starting value is refused by cmdOK_Click, so a new operation cannot be saved before an
    // amount is typed.
    txtMontantTransaction = new QLineEdit(QStringLiteral("0"), this);
    txtMontantTransaction->setGeometry(126, 98, 90, 24);
    txtMontantTransaction->setAlignment(Qt::AlignRight);
    Label5 = Etiquette(this, QStringLiteral("$"), QRect(220, 100, 12, 20));
    cboCompte = new QComboBox(this);
    cboCompte->setGeometry(240, 98, 184, 24);

    Label6 = Etiquette(this, QStringLiteral("Catégorie :"), QRect(12, 132, 110, 20));
    cboCategorie = new QComboBox(this);
    cboCategorie->setGeometry(126, 130, 298, 24);

    Label7 = Etiquette(this, QStringLiteral("Rythme : tous les"), QRect(12, 170, 110, 20));
    txtNbUnites = new QLineEdit(QStringLiteral("1"), this);
    txtNbUnites->setGeometry(126, 168, 46, 24);
    txtNbUnites->setAlignment(Qt::AlignRight);
    txtNbUnites->setMaxLength(3);
    cboUnite = new QComboBox(this);
    cboUnite->setGeometry(178, 168, 110, 24);
    // Each item carries its enum value as data. lireRythme and Form_Load rely on that data, not on
    // the label or the row.
    cboUnite->addItem(QStringLiteral("jours"), int(Unite::Jour));
    cboUnite->addItem(QStringLiteral("semaines"), int(Unite::Semaine));
    cboUnite->addItem(QStringLiteral("mois"), int(Unite::Mois));
    cboUnite->addItem(QStringLiteral("ans"), int(Unite::Annee));
    // Row 2 is "mois", which together with the "1" above makes every month the starting rhythm.
    // This index must follow if the items are reordered.
    cboUnite->setCurrentIndex(2);

    Label8 = Etiquette(this, existante ? QStringLiteral("Prochaine date :") : QStringLiteral("Première date :"),
                       QRect(12, 204, 110, 20));
    txtDateProchaine = champDate(this, QRect(126, 202, 90, 24));
    // Le rythme en mots, tel que la liste le montrera (« tous les mois, le 31 »).
    lblRythme = Etiquette(this, QString(), QRect(224, 204, 200, 20));
    lblRythme->setForegroundRole(QPalette::PlaceholderText);

    Label9 = Etiquette(this, QStringLiteral("Fin :"), QRect(12, 240, 110, 20));
    optSansFin = new QRadioButton(QStringLiteral("Jamais"), this);
    optSansFin->setGeometry(126, 240, 120, 20);
    optSansFin->setChecked(true);
    optDateFin = new QRadioButton(QStringLiteral("Le"), this);
    optDateFin->setGeometry(126, 268, 48, 20);
    txtDateFin = champDate(this, QRect(178, 266, 90, 24));
    optNbFin = new QRadioButton(QStringLiteral("Après"), this);
    optNbFin->setGeometry(126, 298, 60, 20);
    txtNbFin = new QLineEdit(this);
    txtNbFin->setGeometry(190, 296, 56, 24);
    txtNbFin->setAlignment(Qt::AlignRight);
    txtNbFin->setMaxLength(6);
    Label10 = Etiquette(this, QStringLiteral("occurrences à venir"), QRect(252, 298, 172, 20));
    // Deux choix indépendants dans la même fenêtre : le type, et la fin.
    auto *type = new QButtonGroup(this);
    type->addButton(optDepot);
    type->addButton(optRetrait);
    // Radio buttons with the same parent exclude one another unless they are grouped. With
    // separate groups, clicking an end later leaves the chosen type alone.
    auto *fin = new QButtonGroup(this);
    fin->addButton(optSansFin);
    fin->addButton(optDateFin);
    fin->addButton(optNbFin);

    cmdAnnuler = Bouton(this, QStringLiteral("Annuler"), QRect(244, 330, 86, 26));
    cmdOK = Bouton(this, QStringLiteral("OK"), QRect(338, 330, 86, 26));

    QWidget *ordre[] = {txtDetailsTransaction, optDepot,   optRetrait, txtMontantTransaction, cboCompte,
                        cboCategorie,          txtNbUnites, cboUnite,  txtDateProchaine,      optSansFin,
                        optDateFin,            txtDateFin, optNbFin,   txtNbFin,              cmdAnnuler,
                        cmdOK};
    // Each widget is chained to the next one, so the loop stops one short of the end: 16 widgets
    // give 15 links. A new control must be added to the array at its place.
    for (std::size_t i = 0; i + 1 < std::size(ordre); ++i) setTabOrder(ordre[i], ordre[i + 1]);

    // Taper une fin choisit son genre.
    connect(txtDateFin, &QLineEdit::textEdited, optDateFin, [this] { optDateFin->setChecked(true); });
    // textEdited fires only when the user types, so the setText calls in Form_Load do not select
    // an end; Form_Load checks the right button itself.
    connect(txtNbFin, &QLineEdit::textEdited, optNbFin, [this] { optNbFin->setChecked(true); });
    // textChanged also fires when the program sets the text, so the rhythm follows both typing and
    // loading.
    connect(txtNbUnites, &QLineEdit::textChanged, this, &frmModifierPeriodique::montrerRythme);
    connect(cboUnite, &QComboBox::currentIndexChanged, this, &frmModifierPeriodique::montrerRythme);
    connect(txtDateProchaine, &QLineEdit::textChanged, this, &frmModifierPeriodique::montrerRythme);
    connect(cmdAnnuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdOK, &QPushButton::clicked, this, &frmModifierPeriodique::cmdOK_Click);
    txtDetailsTransaction->setFocus();
}

frmModifierPeriodique::~frmModifierPeriodique() = default;

// The lists are filled before the values of an existing operation, because its account and
// category are found by looking up their ids in them. Both reads finish before any control
// changes, so a failure leaves the lists empty.
bool frmModifierPeriodique::Form_Load() {
    std::vector<Entree> comptes, categories;
    try {
        comptes = bd.LireComptes();
        categories = bd.LireCategories();
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, parentWidget(), QStringLiteral("Les comptes n'ont pas pu être lus"), e);
        return false;
    } catch (const Refus &r) {
        AfficherRefus(boites, parentWidget(), QStringLiteral("Les comptes n'ont pas pu être lus"), r);
        return false;
    }
    for (const Entree &e : comptes) cboCompte->addItem(e.nom, e.id);
    if (!categories.empty()) {
        // The blank entry carries id 0, which stands for no category. If there are no categories
        // at all, the list stays empty with index -1, and cmdOK_Click stores 0 in that case too.
        cboCategorie->addItem(QStringLiteral(" "), 0);
        for (const Entree &e : categories) cboCategorie->addItem(e.nom, e.id);
    }
    cboCompte->setCurrentIndex(cboCompte->count() > 0 ? 0 : -1);
    cboCategorie->setCurrentIndex(cboCategorie->count() > 0 ? 0 : -1);

    if (!existante) {
        // A new operation starts on the day given to the constructor, not on a date read from the
        // clock here.
        txtDateProchaine->setText(DateDuJour(jour));
        montrerRythme();
        return true;
    }
    const Periodique &p = *existante;
    txtDetailsTransaction->setPlainText(p.details);
    (p.typeTransaction == kRetrait ? optRetrait : optDepot)->setChecked(true);
    txtMontantTransaction->setText(TexteMontantSaisie(p.montant));
    const int c = cboCompte->findData(p.idCompte);
    if (c >= 0) cboCompte->setCurrentIndex(c);
    else cboCompte->setCurrentIndex(-1);  // compte disparu : il faut en choisir un
    // Id 0 maps straight to row 0, the blank entry. A category no longer in the list gives -1,
    // which max turns into 0, so it falls back to blank, whereas a missing account must be chosen
    // again.
    const int k = p.idCategorie != 0 ? cboCategorie->findData(p.idCategorie) : 0;
    if (cboCategorie->count() > 0) cboCategorie->setCurrentIndex(std::max(k, 0));
    txtNbUnites->setText(QString::number(p.rythme.n));
    cboUnite->setCurrentIndex(cboUnite->findData(int(p.rythme.unite)));
    // The field shows this computed date, not the stored anchor; montrerRythme makes the same call
    // to recognise an unchanged date. If the date is invalid the field stays empty, and OK refuses
    // it until one is typed.
    const QDate prochaine = ProchaineSansFin(p);
    txtDateProchaine->setText(prochaine.isValid() ? DateDuJour(prochaine) : QString());
    if (p.dateFin.isValid()) {
        optDateFin->setChecked(true);
        txtDateFin->setText(DateDuJour(p.dateFin));
    }
    // This comes after the end date so that its button wins in the exclusive group. The date text
    // stays visible but is ignored while this choice is checked.
    if (p.nbFin > 0) {
        // Une opération n'a qu'une fin dans l'éditeur ; le nombre l'emporte s'il y a les deux.
        optNbFin->setChecked(true);
        // The field counts occurrences still to come, as its label says, so it takes Restantes()
        // and not nbFin. cmdOK_Click hands the number back with the same meaning.
        txtNbFin->setText(QString::number(p.Restantes()));
    }
    montrerRythme();
    return true;
}

// On false, r is still filled, with n at 0, so callers must test the result before using it. Valid
// values run from 1 to kRythmeMax.
bool frmModifierPeriodique::lireRythme(Rythme &r) const {
    r.unite = Unite(cboUnite->currentData().toInt());
    r.n = static_cast<int>(lireEntier(txtNbUnites->text(), kRythmeMax));
    return r.n >= 1;
}

void frmModifierPeriodique::montrerRythme() {
    Rythme r;
    const QDate ancre = lireDate(txtDateProchaine->text());
    // If the date typed is still the computed next one, the text is built from the stored anchor,
    // because a short month can hide the real day. For an anchor on January 31 and a next date of
    // April 30, it is built from the 31st. Any other valid date serves as the anchor itself, and
    // an invalid rhythm or date empties the label.
    lblRythme->setText(lireRythme(r) && ancre.isValid() ? TexteRythme(r, existante && ancre == ProchaineSansFin(*existante)
                                                                               ? existante->ancre
                                                                               : ancre)
                                                         : QString());
}

void frmModifierPeriodique::cmdOK_Click() {
    // Chaque champ refusé est nommé, avec sa raison ; le premier reçoit le curseur.
    QStringList problemes;
    QWidget *premier = nullptr;
    // The checks run in the order of the fields on screen, so the cursor goes to the first refused
    // field in reading order.
    const auto refuser = [&](QWidget *champ, const QString &message) {
        problemes << message;
        if (!premier) premier = champ;
    };
    double montant = 0;
    if (!LireMontant(txtMontantTransaction->text(), montant))
        refuser(txtMontantTransaction, QStringLiteral("Le montant n'est pas numérique"));
    else if (montant == 0)
        refuser(txtMontantTransaction, QStringLiteral("Le montant ne peut être de %1").arg(TexteMontant(std::int64_t(0))));
    if (cboCompte->currentIndex() < 0)
        refuser(cboCompte, cboCompte->count() == 0 ? QStringLiteral("Aucun compte : le fichier de données n'a aucun compte")
                                                   : QStringLiteral("Aucun compte n'est choisi"));
    Rythme rythme;
    if (!lireRythme(rythme))
        refuser(txtNbUnites, QStringLiteral("Le rythme doit être un nombre entier de 1 à %1").arg(kRythmeMax));
    const QDate prochaine = lireDate(txtDateProchaine->text());
    if (!prochaine.isValid()) refuser(txtDateProchaine, QStringLiteral("La date n'est pas valide"));
    QDate dateFin;
    std::int64_t restantes = 0;
    // Only the end whose button is checked is read. If 12 was typed and "Jamais" then chosen,
    // restantes stays 0 and dateFin stays null, which together mean no end.
    if (optDateFin->isChecked()) {
        dateFin = lireDate(txtDateFin->text());
        // An end on the same day as the next date is accepted. The comparison is skipped when the
        // next date is itself invalid, so that mistake is reported once and not twice.
        if (!dateFin.isValid()) refuser(txtDateFin, QStringLiteral("La date de fin n'est pas valide"));
        else if (prochaine.isValid() && dateFin < prochaine)
            refuser(txtDateFin, existante ? QStringLiteral("La date de fin est avant la prochaine date")
                                          : QStringLiteral("La date de fin est avant la première date"));
    } else if (optNbFin->isChecked()) {
        // The limit matches the six characters the field accepts. An empty field and "0" both come
        // back as 0 and get the same message.
        restantes = lireEntier(txtNbFin->text(), 999999);
        if (restantes < 1)
            refuser(txtNbFin, QStringLiteral("Le nombre d'occurrences doit être un nombre entier d'au moins 1"));
    }
    if (!problemes.isEmpty()) {
        boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"), problemes.join(u'\n'));
        if (premier) premier->setFocus();
        return;
    }

    Periodique p;
    // Starting from a copy keeps what this dialog does not edit directly, such as the anchor and
    // the count of past occurrences, which AppliquerModification receives through p.
    if (existante) p = *existante;
    p.details = txtDetailsTransaction->toPlainText();
    p.typeTransaction = optDepot->isChecked() ? kDepot : kRetrait;
    p.montant = montant;
    p.idCompte = cboCompte->currentData().toInt();
    // Index -1 occurs when the list has no categories; it is stored as 0, like the blank entry.
    p.idCategorie = cboCategorie->currentIndex() < 0 ? 0 : cboCategorie->currentData().toInt();
    try {
        if (existante) {
            // The new rhythm, date and end are not copied into p here, since the operation already
            // has an anchor and past occurrences; AppliquerModification combines them. The last
            // argument is the past count as it was when the dialog received the operation.
            ModifierPeriodique(bd.base(), AppliquerModification(p, rythme, prochaine, restantes, dateFin),
                               existante->passees);
        } else {
            // For a new operation the typed date is the anchor and nothing has passed yet, so the
            // remaining number is also the total. A first date of 2024-01-31 with 12 occurrences
            // gives that anchor, passees 0 and nbFin 12.
            p.rythme = rythme;
            p.ancre = prochaine;
            p.passees = 0;
            p.dateFin = dateFin;
            p.nbFin = restantes;
            AjouterPeriodique(bd.base(), p);
        }
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("L'opération périodique n'a pas été enregistrée"), e);
        return;  // le dialogue reste ouvert avec ce qui a été tapé
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("L'opération périodique n'a pas été enregistrée"), r);
        return;  // le dialogue reste ouvert avec ce qui a été tapé
    }
    // Reached only when the write threw nothing, so an accepted dialog means the operation was
    // handed over and saved without a reported error.
    accept();
}

void frmModifierPeriodique::keyPressEvent(QKeyEvent *event) {
    // Pas de bouton par défaut : Entrée dans un champ n'enregistre rien.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the event here keeps it from QDialog, which would click a default button on
        // Enter. In the details editor, Enter is handled by the editor itself and still starts a
        // new line.
        event->accept();
        return;
    }
    // Other keys keep their usual effect, such as Escape, which rejects the dialog.
    QDialog::keyPressEvent(event);
}

}  // namespace kesmar
