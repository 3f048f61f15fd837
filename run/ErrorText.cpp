#include "run/ErrorText.h"

#include <exception>
#include <new>

#include "interfaces/apputil/apputil.h"
#include "platform/afx/CException.h"
#include "platform/com/ComError.h"

CString CurrentErrorText() {
    try {
        throw;
    } catch (const _com_error& e) {
        return e.Description();
    } catch (apputil::Exception* e) {
        CString text = e->GetMessage();
        e->Delete();
        return text;
    } catch (CException* e) {
        char message[4096];
        CString text = e->GetErrorMessage(message, sizeof message) && message[0] != '\0'
                           ? CString(message)
                           : CString("An unexpected error occurred.");
        e->Delete();
        return text;
    } catch (const std::bad_alloc&) {
        return "The Database Upgrader ran out of memory; nothing more was done.";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The Database Upgrader met an unexpected error; nothing more was done.";
    }
}
